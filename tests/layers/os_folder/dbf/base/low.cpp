#include "platform/posix/file.cpp"
