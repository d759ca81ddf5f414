// SPDX-License-Identifier: MIT
// No writer, for the systems without threads (Windows here, DOS): the
// streams write each buffer themselves.
#include "sys/sys.h"

sys_writer *sys_writer_start()
{
	return nullptr;
}

void sys_writer_send(sys_writer *, const sys_fd &, const void *, size_t) {}

int sys_writer_wait(sys_writer *, size_t)
{
	return 0;
}

void sys_writer_stop(sys_writer *) {}
