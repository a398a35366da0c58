#pragma once
// The views' blocks over a replan: the blocks that the run finds (the
// assignment and part blocks and the chore blocks of the day/week view, the
// assignment and chore items of the month view) are gathered by what each
// stands for, and a block the run makes again for the same thing is that
// very instance, updated in place, instead of one destroyed and made anew.
// What a run does not make again is destroyed at its end.
//
//  K1. A block stands for its object and, for an assignment's work, its
//      course, row, plan entry and day; for chores, their day and rows.
//  K2. A dragged block that goes hands its drag to the block of its course
//      row that the run made or kept, as one destroyed before the run did.
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/kvl/kvl.h"

namespace tavrin::sched {

// K1.
std::string CourseBlockIdentity(double object, double course, double row, double occurrence, double day);
std::string ChoreBlockIdentity(double object, double day, const VXRValue& rows);

class KeptBlocks {
public:
    // Gathers the blocks there are; the block scripts take from it while it
    // lives.
    KeptBlocks(CInstance* self, CInstance* other);
    ~KeptBlocks();
    KeptBlocks(const KeptBlocks&) = delete;
    KeptBlocks& operator=(const KeptBlocks&) = delete;

    // The gathering of the replan running now, or none.
    static KeptBlocks* Running();
    // The block standing for `identity`, taken out; no instance when there
    // is none left.
    double Take(const std::string& identity);
    // Destroys the blocks not taken, then K2.
    void DropTheRest(CInstance* self, CInstance* other);

private:
    std::unordered_map<std::string, std::deque<double>> byIdentity_;
    std::vector<double> found_;  // in instance order
    std::unordered_set<double> taken_;
    KeptBlocks* outer_ = nullptr;
};

}  // namespace tavrin::sched
