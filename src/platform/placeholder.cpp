namespace plat { int placeholderPlatform() { return 0; } }
