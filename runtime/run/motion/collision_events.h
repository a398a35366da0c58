#pragma once
// The collision phase of the step: the instances on the collision test list
// search their domain's tree, the overlapping pairs whose objects declare a
// collision event for each other are gathered, and then the events run
// (type 4, subtype the other's object index) on both instances of each pair,
// solid ones first pushed back to their previous positions. Main thread only.
//
//  E1. No script runs while a tree is searched: the searches only fill the
//      pair list; every event runs after the last search has ended.
//  E2. Each unordered pair is recorded at most once per pass, from the side
//      that searched first: an instance found by a search is skipped when
//      its pass stamp says it has already searched in this pass.
//  E3. The pair list is reused from pass to pass and never shrinks; when
//      full its capacity becomes twice the larger of itself and 32.
//  E4. While managed objects are enabled, the pairs of the collision pair
//      set that involve a managed object are tested by a scan of both
//      objects' own instances (the managed pass), without test list or
//      stamps.
#include <cstdint>

class CInstance;

// One pending pair: the instance whose search found it and the one found.
struct SCollision {
    CInstance* tester;
    CInstance* other;
};

// The collision phase (E1-E4).
void HandleCollision();
// Puts the instance at the front of the test list when its object has
// collision events; nothing otherwise.
void CollisionMarkTest(CInstance* inst);

// The pass number (stamped on each instance that searched) and the pair
// list's capacity, for tests and the debugger.
int32_t CollisionPassNumber();
int32_t CollisionPairCapacity();
