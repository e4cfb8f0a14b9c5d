// libqvrn.so: the exported registry and environment interface. Its code lives
// in the OS layer; the link pulls in the exported names and the version script
// keeps every other symbol local.
