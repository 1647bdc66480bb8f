// The program's wiring: every hook, notice and settings record that lets a
// lower layer reach the application, and the few app/ services the tests
// replace, installed here and nowhere else. Start-up calls WireEarly before
// the configuration is read and WireProgram once it is read and the screen
// is taken; tests run the same two before they replace a hook with a
// recorder of their own.
#pragma once

// The error exit, the end on a signal, the exit clean-up's steps, the
// language texts and the area-list importers' services: everything that
// reading the configuration, or ending the program while it is read, needs.
void WireEarly();

// The area-list importers' services (areas added, origins, foreign files,
// path prefixes, errors naming the AREAFILE line). Part of WireEarly.
void WireAreaImporter();

// Installs every other hook of the running program. Start-up calls it once
// the configuration is read and the screen is taken.
void WireProgram();
