/*
 * Cancelling swaps the flag atomically, so among concurrent callers just one finds it clear,
 * stores its source and gets false back.
 */
#include "Operations/CancellableOperation.h"

bool CancellableOperation::Cancel(CancelSource source)
{
    const bool previous = m_cancel.exchange(true);
    if (!previous) {
        m_cancelSource = static_cast<std::int32_t>(source);
    }
    return previous;
}

bool CancellableOperation::IsCancelled() const
{
    return m_cancel;
}

CancelSource CancellableOperation::GetCancelSource() const
{
    return static_cast<CancelSource>(m_cancelSource.load());
}
