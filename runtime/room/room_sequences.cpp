// A room's sequence layer (see room_sequences.h).
#include "runtime/room/room_sequences.h"

#include <cstring>

#include "runtime/room/layers.h"
#include "runtime/room/room_record.h"
#include "runtime/sequence/sequence.h"

namespace rooms {

void BuildRoomSequences(CRoom* room, const void* part, uint32_t count) {
    if (room == nullptr || part == nullptr || count == 0) return;
    CLayer* layer = CLayerManager::AddLayer(room, 0, "Sequence");
    // The watermark is only ever raised here: a layer id at or below it leaves it as it is.
    if (layer->m_id > CLayerManager::m_LayerIDWatermark) CLayerManager::SetLayerIndexWatermark(layer->m_id);
    // Steps over the list's own leading count, so entry i lies at part + 4 + 4 * i.
    const auto* bytes = static_cast<const uint8_t*>(part) + 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index;
        std::memcpy(&index, bytes + 4 * size_t(i), 4);
        // The range test comes first, so an index above INT32_MAX never reaches the lookup as a
        // negative id.
        if (index > uint32_t(INT32_MAX) || sequences::g_SequenceManager.GetSequenceFromID(int32_t(index)) == nullptr)
            continue;
        CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
        e->m_sequenceIndex = int32_t(index);
        e->m_instanceIndex = -1;
        e->m_x = e->m_y = 0;
        CLayerManager::AddNewElement(room, layer, e, false);
    }
}

}  // namespace rooms
