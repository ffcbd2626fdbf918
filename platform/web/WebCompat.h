// Included before the save code in the browser build: the in-memory file system has
// no rename-without-replace, so the call says so and the code takes its plain path.
#pragma once
#include <fcntl.h>
#include <stdio.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif
extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags);
