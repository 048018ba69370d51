#pragma once

// Restarts this computer at once, applications closed without asking, when the shutdown
// privilege can be enabled; otherwise nothing happens.
void rebootSystem();
