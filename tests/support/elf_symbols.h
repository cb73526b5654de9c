#pragma once

#include <string>

// Address of a symbol in a loaded module found in the file's full symbol table, so tests can
// reach module-private state that the export table rightly hides. nullptr when absent.
void* findLocalSymbol(void* moduleHandle, const std::string& modulePath, const std::string& name);
