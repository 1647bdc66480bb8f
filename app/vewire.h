#pragma once
// The program's wiring: every hook, notice and settings record that joins the
// layers (and the few app/ modules that must reach each other late) is
// installed here, once, by start-up. Tests run the same wiring before they
// replace a hook with a recorder of their own.

// Installs every hook of the running program. Start-up calls it once the
// configuration is read and the screen is taken.
void WireProgram();
