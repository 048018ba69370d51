#pragma once

class FrontEndRegistry;

// Adds the front ends built into the quillmere program, one entry for each front end's
// library.
void RegisterFrontEnds(FrontEndRegistry& registry);
