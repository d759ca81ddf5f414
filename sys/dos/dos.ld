/* SPDX-License-Identifier: MIT */
/* A .COM program: one 64 KiB segment that DOS loads at offset 0x100 and
   enters at its first byte. Code, data, heap and stack share the segment. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS
{
	. = 0x100;
	.text : { KEEP(*(.text.start)) *(.text .text.*) }
	.rodata : { *(.rodata .rodata.*) }
	.init_array : {
		__init_array_start = .;
		KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
		KEEP(*(.init_array))
		__init_array_end = .;
	}
	.data : { *(.data .data.*) }
	/* Not in the file: the start-up code clears it. */
	.bss (NOLOAD) : {
		__bss_start = .;
		*(.bss .bss.*) *(COMMON)
		__bss_end = .;
	}
	/DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
/* Above the data, the heap (sys/dos/heap.cpp) up to the stack's 8 KiB at
   the top of the segment, where DOS starts the stack pointer. Two streams
   of 4 KiB buffers need about 9 KiB of heap. */
__heap_end = 0x10000 - 8192;
ASSERT(__bss_end + 0x4000 <= __heap_end, "the program leaves too little of its 64 KiB for its heap")
