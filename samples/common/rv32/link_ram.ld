/* Memory map of the samples that also run in QEMU's RISC-V "virt" machine:
 * code and data in RAM at 0x80000000 (the simulated device SIM-RV32-HIRAM
 * has RAM there too). */
MEMORY
{
    RAM (rwx) : ORIGIN = 0x80000000, LENGTH = 128K
}
ENTRY(_start)
_estack = ORIGIN(RAM) + LENGTH(RAM);

SECTIONS
{
    .text :
    {
    KEEP(*(.text.init))
        *(.text*)
        *(.rodata*)
        *(.srodata*)
        . = ALIGN(4);
    } > RAM

    .data : ALIGN(4)
    {
        _sdata = .;
        __global_pointer$ = . + 0x800;
        *(.data*)
        *(.sdata*)
        . = ALIGN(4);
        _edata = .;
    } > RAM
    _sidata = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(4)
    {
        _sbss = .;
        *(.bss*)
        *(.sbss*)
        *(COMMON)
        . = ALIGN(4);
        _ebss = .;
    } > RAM
}
