#pragma once

// A COM object released once: the pointer is left null.
template <class T>
void release(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
