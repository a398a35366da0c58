// Stand-in request list for asynchronous work (see async_work.h): a list
// under one recursive lock, delivered by AsyncWork_Deliver.
#include "runtime/data/async_work.h"

#include <cstring>
#include <deque>
#include <mutex>

namespace {

// A record uses either `work` or `posted`. Copying it copies only the work pointer, so one copy
// alone may delete the work.
struct Record {
    IAsyncWork* work = nullptr;  // null for a posted result
    SAsyncResult posted;
    int id = -1;
};

// Recursive because AsyncWork_Deliver calls Update, Finish and the sink with the lock held, and
// these may start or post more requests.
std::recursive_mutex& ListLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::deque<Record>& List()
{
    static std::deque<Record> list;
    return list;
}

// AsyncWork_Reset leaves this alone, so ids are not reused after a reset.
int g_nextId = 0;  // under ListLock

}  // namespace

// Compares the key texts, not their addresses; if a key was added twice, the first value wins.
double SAsyncResult::Get(const char* key, double fallback) const
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp(keys[i], key) == 0) return values[i];
    return fallback;
}

int AsyncWork_Start(IAsyncWork* work)
{
    std::lock_guard<std::recursive_mutex> hold(ListLock());
    Record r;
    r.work = work;
    r.id = g_nextId++;
    work->m_requestId = r.id;
    List().push_front(r);
    return r.id;
}

int AsyncWork_Post(const SAsyncResult& result)
{
    std::lock_guard<std::recursive_mutex> hold(ListLock());
    Record r;
    r.posted = result;
    r.id = g_nextId++;
    List().push_back(r);
    return r.id;
}

int AsyncWork_Deliver(AsyncResultSink sink, void* context)
{
    std::lock_guard<std::recursive_mutex> hold(ListLock());
    std::deque<Record>& list = List();
    int delivered = 0;
    bool again = true;
    // Ends after a full walk that finds nothing ready. With works 2, 1, 0 and only 1 ready, 2 is
    // updated, 1 is delivered, then 2 is updated again before 0, so Update can run several times
    // in one call.
    while (again) {
        again = false;
        for (size_t i = 0; i < list.size(); ++i) {
            Record r = list[i];
            if (r.work != nullptr && !r.work->Update()) continue;
            // Unlinked before Finish and the sink run, so neither sees this request as pending;
            // the local copy keeps the work pointer for the delete.
            list.erase(list.begin() + std::ptrdiff_t(i));
            SAsyncResult result = r.posted;
            if (r.work != nullptr) {
                r.work->Finish(result);
                delete r.work;
            }
            if (sink != nullptr) sink(result, context);
            ++delivered;
            again = true;  // the walk restarts at the head
            break;
        }
    }
    return delivered;
}

int AsyncWork_Pending()
{
    std::lock_guard<std::recursive_mutex> hold(ListLock());
    return int(List().size());
}

void AsyncWork_Reset()
{
    std::lock_guard<std::recursive_mutex> hold(ListLock());
    // Posted records hold a null work, for which delete does nothing.
    for (Record& r : List()) delete r.work;
    List().clear();
}
