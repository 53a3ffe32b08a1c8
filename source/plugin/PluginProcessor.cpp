// placeholder, replaced by the processor shell
