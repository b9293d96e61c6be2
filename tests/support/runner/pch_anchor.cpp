// Compiles the precompiled header that the test programs of one kind share; nothing else.
