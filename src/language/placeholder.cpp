namespace zami { int placeholderLanguage() { return 0; } }
