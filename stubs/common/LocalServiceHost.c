#include "stubs/common/LocalServiceHost.h"

#include "stubs/common/Kernel32.h"

#define PATH_LENGTH 260

static int IsBlank(StubChar c)
{
    return c == ' ' || c == '\t';
}

// Whether the first length characters of text equal the ASCII word, exactly.
static int Equals(const StubChar* text, const char* word, int length)
{
    for (int i = 0; i < length; ++i)
        if (text[i] != (StubChar)word[i])
            return 0;
    return word[length] == '\0';
}

// A case-sensitive search within the buffer only: a path of the full 260 characters may
// carry no terminating zero.
static int Contains(const StubChar* text, int limit, const char* word)
{
    int wordLength = 0;
    while (word[wordLength])
        ++wordLength;
    for (int start = 0; start + wordLength <= limit && text[start]; ++start)
        if (Equals(text + start, word, wordLength))
            return 1;
    return 0;
}

// The next token from *cursor: its start, with *cursor and *length after it.
static const StubChar* NextToken(const StubChar** cursor, int* length)
{
    const StubChar* at = *cursor;
    while (IsBlank(*at))
        ++at;
    const StubChar* start = at;
    while (*at && !IsBlank(*at))
        ++at;
    *cursor = at;
    *length = (int)(at - start);
    return start;
}

int isLocalServiceHost(void)
{
    StubChar path[PATH_LENGTH] = { 0 };
    GetModuleFileNameW(0, path, PATH_LENGTH);
    if (!Contains(path, PATH_LENGTH, "svchost.exe"))
        return 0;
    const StubChar* cursor = GetCommandLineW();
    if (!cursor || !*cursor)
        return 0;
    for (;;) {
        int length = 0;
        const StubChar* token = NextToken(&cursor, &length);
        if (length == 0)
            return 0;
        if (length == 2 && (token[0] == '-' || token[0] == '/') && (token[1] == 'k' || token[1] == 'K')) {
            const StubChar* group = NextToken(&cursor, &length);
            return length == 12 && Equals(group, "LocalService", 12);
        }
    }
}
