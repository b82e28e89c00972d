// Keeps a library that globs its sources buildable while its folder is still empty.
