#pragma once

// The builder's start-up: with any argument one console command, without the wizard.
// Returns the process exit code.
int builderMain(int argc, char** argv);
