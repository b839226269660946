// The file system grows here; the library needs one translation unit to exist.
