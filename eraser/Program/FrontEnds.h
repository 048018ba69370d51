#pragma once

class FrontEndRegistry;

// Adds the front ends built into the quillmere program; each front end's library adds
// its own line here.
void RegisterFrontEnds(FrontEndRegistry& registry);
