#pragma once
// Game-data tests of the resource built-ins: the game library's and the
// rooms' services installed and the resource rows registered (once per
// program), calls by script name, typed references.
#include <vector>

#include "runtime/gamelib/resource_functions.h"
#include "runtime/room/room_table.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/game_data_fixture.h"

namespace restest {

using V = kvtest::OwnedValue;

inline V Call(const char* name, std::vector<V> args) { return kvtest::CallBuiltin(name, args); }
inline V Ref(int tag, int index) {
    V v;
    VXSetRef(&v.v, tag, index);
    return v;
}

class ResourceFixture : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        InstallGameLibServices();
        rooms::InstallRoomServices();
        int index = -1;
        if (!Code_Function_Find("sprite_exists", &index)) InitResourceFunctions();
    }
};

}  // namespace restest
