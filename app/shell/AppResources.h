#pragma once

// Registers the program's compiled-in pictures (safe to call more than once).
void InitAppResources();
