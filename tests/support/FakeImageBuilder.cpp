#include "support/FakeImageBuilder.h"

FakeImageBuilder::FakeImageBuilder(Options options, Script script)
    : ImageBuilder(options)
    , recorded(std::move(options))
    , m_script(std::move(script))
{
}

void FakeImageBuilder::run()
{
    if (m_script)
        m_script(*this);
}
