// Stacks, queues and priority queues: slot layout (which the text form
// writes), compaction, extreme selection with ties, and their built-ins.
#include "tests/support/ds_test_support.h"
#include "tests/support/loaded_game.h"

using dstest::Call;
using dstest::ErrorOf;
using dstest::Value;

namespace {

// Tests the three ordered containers, first as C++ objects and then through their built-ins. The
// queue keeps its entries between m_head and m_tail in one array and moves them to the front after
// enough dequeues. The priority queue fills the gap left by a removal with its last entry, so the
// order among equal priorities depends on earlier removals. The tests therefore check exact slots
// and tie results, not just which values come out.
class DsQueues : public dstest::DsTest {};

// The entries are 0 to n - 1, so a value equals its place in the queue. The caller owns the
// returned queue and must delete it.
CDS_Queue* FilledQueue(int n) {
    auto* q = new CDS_Queue();
    for (int i = 0; i < n; ++i) {
        Value v(i);
        q->Enqueue(&v.v);
    }
    return q;
}

TEST_F(DsQueues, Queue_CompactsWhenTheTakenPrefixReachesHalf) {
    struct Case {
        int entries, dequeues, head, tail;
    };
    // A dequeue compacts when the head it took from, h, is at least 16 and at least half of the
    // tail. The expected head and tail describe the queue after the last dequeue of each case.
    const Case cases[] = {
        {30, 17, 0, 13},   // h = 16 >= 30 / 2: the last 13 move to the front
        {40, 17, 17, 40},  // h = 16 < 40 / 2
        {20, 17, 0, 3},
        {20, 16, 16, 20},  // h = 15: never below 16
    };
    for (const Case& c : cases) {
        CDS_Queue* q = FilledQueue(c.entries);
        Value out;
        for (int i = 0; i < c.dequeues; ++i) q->DequeueInto(&out.v);
        // Compaction must not be visible in the values: after 17 dequeues the last one out is 16
        // and the next head is 17, wherever the entries now lie.
        EXPECT_EQ(out.Real(), c.dequeues - 1);
        EXPECT_EQ(q->m_head, c.head) << c.entries << "/" << c.dequeues;
        EXPECT_EQ(q->m_tail, c.tail) << c.entries << "/" << c.dequeues;
        EXPECT_EQ(q->Head()->val, c.dequeues);
        // Every slot outside the entries is the real 0.
        for (int i = 0; i < q->m_capacity; ++i) {
            if (i >= q->m_head && i < q->m_tail) continue;
            EXPECT_EQ(q->m_pSlots[i].kind, VALUE_REAL);
            EXPECT_EQ(q->m_pSlots[i].val, 0.0);
        }
        delete q;
    }
}

TEST_F(DsQueues, Queue_DrainedKeepsStorageAndClearLeavesUndefined) {
    CDS_Queue* q = FilledQueue(3);
    Value out;
    for (int i = 0; i < 3; ++i) q->DequeueInto(&out.v);
    EXPECT_EQ(q->Size(), 0);
    EXPECT_EQ(q->Head(), nullptr);
    EXPECT_EQ(q->m_capacity, 16);
    // Dequeuing from an empty queue overwrites the out-value with undefined, so the last real
    // entry does not linger in it.
    q->DequeueInto(&out.v);
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);

    // After a clear the kept slots read as undefined, new ones as real 0.
    Value text("t");
    for (int i = 0; i < 20; ++i) q->Enqueue(&text.v);
    EXPECT_EQ(q->m_capacity, 32);
    // Clear gives the storage up and the capacity drops from 32 to 0, unlike draining, which kept
    // 16.
    q->Clear();
    EXPECT_EQ(q->m_capacity, 0);
    q->Enqueue(&text.v);
    EXPECT_EQ(q->m_capacity, 16);
    EXPECT_EQ(q->m_pSlots[1].kind, VALUE_UNDEFINED);
    delete q;
}

TEST_F(DsQueues, Queue_AssignCopiesLayout) {
    CDS_Queue* source = FilledQueue(5);
    Value out;
    source->DequeueInto(&out.v);
    CDS_Queue copy;
    copy.Assign(source);
    // The copy keeps the gap at slot 0 and does not pack the entries to the front. m_tail is one
    // past the last entry, so Tail() reads slot 4.
    EXPECT_EQ(copy.m_head, 1);
    EXPECT_EQ(copy.m_tail, 5);
    EXPECT_EQ(copy.m_capacity, 16);
    EXPECT_EQ(copy.Tail()->val, 4);
    delete source;
}

TEST_F(DsQueues, Priority_MinMaxTies) {
    struct Entry {
        const char* value;
        double priority;
    };
    auto make = [](std::initializer_list<Entry> entries) {
        auto* p = new CDS_Priority();
        for (const Entry& e : entries) {
            Value v(e.value), pr(e.priority);
            p->Add(&v.v, &pr.v);
        }
        return p;
    };
    auto take = [](CDS_Priority* p, bool min) {
        Value out;
        if (min)
            p->DeleteMin(&out.v);
        else
            p->DeleteMax(&out.v);
        return out.Text();
    };

    // b and c tie at 1 and the lower slot wins, so b leaves from slot 1. The last entry c moves
    // there, which gives a, c, and is the next minimum.
    CDS_Priority* p = make({{"a", 5}, {"b", 1}, {"c", 1}});
    EXPECT_EQ(take(p, true), "b");
    EXPECT_EQ(take(p, true), "c");  // moved into b's slot
    delete p;

    p = make({{"a", 1}, {"b", 2}, {"c", 1}, {"d", 1}});
    Value a("a");
    // After the move the slots are d, b, c. d and c tie at 1, and d wins from slot 0 although it
    // was added later.
    p->Delete(&a.v);  // d moves into slot 0
    EXPECT_EQ(take(p, true), "d");
    delete p;

    p = make({{"a", 5}, {"b", 5}, {"c", 5}});
    EXPECT_STREQ(RValueText(p->FindMin()), "a");
    EXPECT_STREQ(RValueText(p->FindMax()), "a");  // ties: lowest slot
    EXPECT_EQ(take(p, false), "a");
    EXPECT_STREQ(RValueText(p->FindMax()), "c");  // c now in slot 0
    Value missing("zz"), pr(0);
    // Changing the priority of a value that is not present does nothing and does not add it.
    p->Change(&missing.v, &pr.v);
    EXPECT_EQ(p->Size(), 2);
    EXPECT_EQ(p->Find(&missing.v), nullptr);
    Value b("b");
    p->Change(&b.v, &pr.v);
    EXPECT_EQ(p->Find(&b.v)->val, 0);
    EXPECT_EQ(take(p, true), "b");
    delete p;

    CDS_Priority empty;
    Value out("x");
    // DeleteMin on an empty queue writes real 0 into the out-value, replacing "x", while the find
    // methods return null.
    empty.DeleteMin(&out.v);
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.Real(), 0);
    EXPECT_EQ(empty.FindMax(), nullptr);
}

TEST_F(DsQueues, Stack_PopPushTop) {
    CDS_Stack s;
    EXPECT_EQ(s.Pop(), nullptr);
    EXPECT_EQ(s.Top(), nullptr);
    Value text("t"), one(1);
    s.Push(&text.v);
    s.Push(&one.v);
    Value out;
    s.PopInto(&out.v);
    EXPECT_EQ(out.Real(), 1);
    s.PopInto(&out.v);
    EXPECT_EQ(out.Text(), "t");
    // A third reference would mean that the popped slot still held the string.
    EXPECT_EQ(text.v.pRefString->refCount(), 2);  // ours and `out`: none left in the stack
    s.Push(&one.v);
    EXPECT_EQ(s.m_capacity, 16);
    CDS_Stack copy;
    copy.Assign(&s);
    EXPECT_EQ(copy.Top()->val, 1);
}

// ---- built-ins ----------------------------------------------------------------

TEST_F(DsQueues, Builtins_StackOrderAndDestroyTwice) {
    Value s = Call("ds_stack_create");
    EXPECT_EQ(s.Tag(), DS_TAG_STACK);
    // The arguments are pushed from left to right, so 3 ends on top. A push with no values after
    // the stack is accepted and adds nothing.
    Call("ds_stack_push", {s, 1, 2, 3});
    Call("ds_stack_push", {s});
    EXPECT_EQ(Call("ds_stack_size", {s}).Real(), 3);
    EXPECT_EQ(Call("ds_stack_top", {s}).Real(), 3);
    for (int expected : {3, 2, 1}) EXPECT_EQ(Call("ds_stack_pop", {s}).Real(), expected);
    EXPECT_EQ(Call("ds_stack_pop", {s}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_stack_top", {s}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_stack_empty", {s}).Real(), 1);
    Call("ds_stack_destroy", {s});
    // A second destroy of a stack is an error, while a second ds_map_destroy only writes a
    // message.
    EXPECT_EQ(ErrorOf([&] { Call("ds_stack_destroy", {s}); }),
              "ds_stack_destroy argument 1 invalid reference to (ds_stack) - requested 0 max is 1");
}

TEST_F(DsQueues, Builtins_QueueHeadTailAndDequeue) {
    Value q = Call("ds_queue_create");
    Call("ds_queue_enqueue", {q, "a", "b", "c"});
    EXPECT_EQ(Call("ds_queue_head", {q}).Text(), "a");
    EXPECT_EQ(Call("ds_queue_tail", {q}).Text(), "c");
    EXPECT_EQ(Call("ds_queue_dequeue", {q}).Text(), "a");
    EXPECT_EQ(Call("ds_queue_size", {q}).Real(), 2);
    Value copy = Call("ds_queue_create");
    Call("ds_queue_copy", {copy, q});
    // The copy was made after "a" had been taken, so it starts at "b".
    EXPECT_EQ(Call("ds_queue_head", {copy}).Text(), "b");
    Call("ds_queue_clear", {q});
    EXPECT_EQ(Call("ds_queue_dequeue", {q}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_queue_tail", {q}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_queue_empty", {q}).Real(), 1);
}

TEST_F(DsQueues, Builtins_PriorityEqualPriorities) {
    Value p = Call("ds_priority_create");
    for (const char* v : {"a", "b", "c"}) Call("ds_priority_add", {p, v, 5});
    EXPECT_EQ(Call("ds_priority_find_min", {p}).Text(), "a");
    EXPECT_EQ(Call("ds_priority_delete_min", {p}).Text(), "a");
    // Equal priorities do not come out in the order they were added: removing a moves c into slot
    // 0 ahead of b.
    EXPECT_EQ(Call("ds_priority_find_min", {p}).Text(), "c");
    EXPECT_EQ(Call("ds_priority_find_priority", {p, "b"}).Real(), 5);
    EXPECT_EQ(Call("ds_priority_find_priority", {p, "a"}).Kind(), VALUE_UNDEFINED);
    Call("ds_priority_change_priority", {p, "b", 9});
    EXPECT_EQ(Call("ds_priority_find_max", {p}).Text(), "b");
    Call("ds_priority_delete_value", {p, "b"});
    EXPECT_EQ(Call("ds_priority_size", {p}).Real(), 1);
    Call("ds_priority_clear", {p});
    // On an empty priority queue the delete forms return real 0 and the find forms return
    // undefined, so a script cannot tell a stored 0 from an empty queue by deleting.
    EXPECT_EQ(Call("ds_priority_delete_min", {p}).Real(), 0);
    EXPECT_EQ(Call("ds_priority_delete_max", {p}).Kind(), VALUE_REAL);
    EXPECT_EQ(Call("ds_priority_find_min", {p}).Kind(), VALUE_UNDEFINED);
}

}  // namespace
