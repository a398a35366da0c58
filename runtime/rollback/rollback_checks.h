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
    // One variable, when it is set.
    void CheckVariable(VXObjectBase* owner, int slot, const RValue* value);
    void CheckRValue(VXObjectBase* owner, int slot, const RValue* value);
    void CheckVXArray(VXObjectBase* owner, int slot, const RefDynamicArrayOfRValue* array);
    void CheckVXObject(VXObjectBase* owner, const RValue* value);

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
    void CheckAndPrintDiffInVariables(int position, const char* object, CInstance* a, CInstance* b);
    void CheckAndPrintDiffInHashMap(int position, const char* object, const std::string& label, const StructVarsMap* a,
                                    const StructVarsMap* b);
    // One pair of map entries: their values when the slots are equal.
    void CheckAndPrintDiffInVariable(int position, const char* object, const std::string& label, int slotA,
                                     const RValue* a, int slotB, const RValue* b);
    void CheckAndPrintDiffInRVar(int position, const char* object, const std::string& label, const RValue* a,
                                 const RValue* b);
    void CheckAndPrintDiffInArray(int position, const char* object, const std::string& label,
                                  const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b);
    void CheckAndPrintDiffInObj(int position, const char* object, const std::string& label, const RValue* a,
                                const RValue* b);
    // Curves, channels, points, and the scalar forms: flags (u32), integers,
    // floats, 64-bit payloads and texts.
    void CheckAndPrintDiff(int position, const char* object, const std::string& label, const sequences::CAnimCurve* a,
                           const sequences::CAnimCurve* b);
    void CheckAndPrintDiff(int position, const char* object, const std::string& label,
                           const sequences::CAnimCurveChannel* a, const sequences::CAnimCurveChannel* b);
    void CheckAndPrintDiff(int position, const char* object, const std::string& label, const sequences::CCurvePoint* a,
                           const sequences::CCurvePoint* b);
    void CheckAndPrintDiff(int position, const char* object, const std::string& label, uint32_t a, uint32_t b);
    void CheckAndPrintDiff(int position, const char* object, const std::string& label, int32_t a, int32_t b);
    void CheckAndPrintDiff(int position, const char* object, const std::string& label, float a, float b);
    void CheckAndPrintDiff(int position, const char* object, const std::string& label, uint64_t a, uint64_t b);
    void CheckAndPrintDiff(int position, const char* object, const std::string& label, const char* a, const char* b);

    std::unordered_set<const RValue*> m_visited;
    bool m_showAll = false;
};

}  // namespace Rollback
