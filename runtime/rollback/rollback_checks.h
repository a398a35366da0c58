#pragma once
// Two aids for game authors, both writing to the debug console only.
//
// DeadRefsCheckContext warns about typed references held (through structs
// and arrays) by managed instances that a saved state will lose, because
// they name no managed instance of the room.
//
// DumpDiff prints where two state images differ, instance by instance and
// field by field (orig is the first simulation's, called base in its
// lines; rollback the re-simulation's). It reads the images into
// free-standing instances and never changes the game.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/rollback/rollback_image.h"  // the value and curve classes named here

class StructVarsMap;

namespace Rollback {

class DeadRefsCheckContext {
public:
    explicit DeadRefsCheckContext(const std::vector<CInstance*>& managed);
    void CheckInstance(CInstance* inst);
    void CheckHashMap(VXObjectBase* owner, const StructVarsMap* map);
    void CheckRValue(VXObjectBase* owner, int slot, const RValue* value);

private:
    bool IsChecked(VXObjectBase* owner, VXObjectBase* object) const;

    std::unordered_set<const VXObjectBase*> m_checked;
    std::unordered_set<int32_t> m_managed;
};

class DumpDiff {
public:
    void Show(const unsigned char* orig, int origSize, const unsigned char* rollback, int rollbackSize);
    void ShowAllValues(const unsigned char* data, int size);

private:
    void Instances(int position, CInstance* a, CInstance* b);
    void Map(int position, const char* object, const std::string& label, const StructVarsMap* a,
             const StructVarsMap* b);
    void Value(int position, const char* object, const std::string& label, const RValue* a, const RValue* b);
    void Array(int position, const char* object, const std::string& label, const RefDynamicArrayOfRValue* a,
               const RefDynamicArrayOfRValue* b);
    void Object(int position, const char* object, const std::string& label, const RValue* a, const RValue* b);
    void Curve(int position, const char* object, const std::string& label, const sequences::CAnimCurve* a,
               const sequences::CAnimCurve* b);
    void Channel(int position, const char* object, const std::string& label, const sequences::CAnimCurveChannel* a,
                 const sequences::CAnimCurveChannel* b);
    void Point(int position, const char* object, const std::string& label, const sequences::CCurvePoint* a,
               const sequences::CCurvePoint* b);
    void Flags(int position, const char* object, const char* label, uint32_t a, uint32_t b);
    void Int(int position, const char* object, const std::string& label, int32_t a, int32_t b);
    void Float(int position, const char* object, const std::string& label, float a, float b);
    void U64(int position, const char* object, const std::string& label, uint64_t a, uint64_t b);
    void Text(int position, const char* object, const std::string& label, const char* a, const char* b);

    std::unordered_set<const RValue*> m_visited;
    bool m_showAll = false;
};

}  // namespace Rollback
