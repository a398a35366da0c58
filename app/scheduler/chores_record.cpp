// The chores record: every field at its default when it is made. Its
// identity "chores" is the key of its side-panel row in the panel file, so
// the row's place, colour, visibility and minimised state come back when
// the account opens again.
#include "app/code.h"

KVL_EVENT(ob_chores, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(order) = -1.0;
    KVL_SELF(unique_id) = "chores";
    KVL_SELF(color) = KVL_CALL(make_color_hsv, KVL_CALL(random_range, 0, 255), 185, 185);
    KVL_SELF(bars_only) = true;
    KVL_SELF(event_height_bar) = KVL_GLOBAL(event_height_min).Get();
    KVL_SELF(event_height_original) = KVL_SELF(event_height_bar).Get().AsReal() * 2 + 2;
    KVL_SELF(event_height) = KVL_SELF(event_height_bar).Get();
    KVL_SELF(chore_content) = kvl::Array{};
    KVL_SELF(chores_expanded) = kvl::Array{};
    KVL_SELF(show) = true;
    KVL_SELF(share) = true;
}
