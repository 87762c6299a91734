namespace zami { int placeholderKernel() { return 0; } }
