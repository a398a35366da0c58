#pragma once
// The script language's named constants (vk_left, c_red, ev_step, ...), one
// table: KVL_CONSTANTS(X) names each as X(name, value). The facade makes a
// constexpr int of each (kvl::constants, also visible unqualified to code
// that includes kvl.h), kvl::kConstantTable lists them by name, and the
// runtime's own code uses them where it numbers the same things (the
// platform's key codes). Values the runtime already numbers elsewhere come
// from there: structure kinds (eDsType), primitive types (ePrimType),
// gamepad controls (GP_CONSTANT_*, mirrored below where the layer order
// keeps that header out of reach and checked by the constants test).
//
//  K1. Key codes are those of the keyboard input (letters by layout 65-90,
//      digits 48-57, the named keys below).
//  K2. Colours are colour numbers 0xBBGGRR: red in the low byte, as the
//      drawing built-ins take and give them.
//  K3. Event constants are event types (ev_create .. ev_pre_create) and the
//      subtypes of step, draw, mouse, other and gesture events.
#include <cstdint>

#include "runtime/ds/ds_value.h"
#include "runtime/gfx/vertex_batch.h"

// The first gamepad button and axis constants (gamepad.h GP_CONSTANT_BUTTON_FIRST,
// GP_CONSTANT_AXIS_FIRST).
#define GP_BUTTON_FIRST_ 32769
#define GP_AXIS_FIRST_ 32785

// clang-format off
#define KVL_CONSTANTS(X) \
    X(vk_nokey, 0) \
    X(vk_anykey, 1) \
    X(vk_backspace, 8) \
    X(vk_tab, 9) \
    X(vk_return, 13) \
    X(vk_enter, 13) \
    X(vk_shift, 16) \
    X(vk_control, 17) \
    X(vk_alt, 18) \
    X(vk_escape, 27) \
    X(vk_space, 32) \
    X(vk_pageup, 33) \
    X(vk_pagedown, 34) \
    X(vk_end, 35) \
    X(vk_home, 36) \
    X(vk_left, 37) \
    X(vk_up, 38) \
    X(vk_right, 39) \
    X(vk_down, 40) \
    X(vk_insert, 45) \
    X(vk_delete, 46) \
    X(vk_numpad0, 96) \
    X(vk_numpad1, 97) \
    X(vk_numpad2, 98) \
    X(vk_numpad3, 99) \
    X(vk_numpad4, 100) \
    X(vk_numpad5, 101) \
    X(vk_numpad6, 102) \
    X(vk_numpad7, 103) \
    X(vk_numpad8, 104) \
    X(vk_numpad9, 105) \
    X(vk_multiply, 106) \
    X(vk_add, 107) \
    X(vk_subtract, 109) \
    X(vk_decimal, 110) \
    X(vk_divide, 111) \
    X(vk_f1, 112) \
    X(vk_f2, 113) \
    X(vk_f3, 114) \
    X(vk_f4, 115) \
    X(vk_f5, 116) \
    X(vk_f6, 117) \
    X(vk_f7, 118) \
    X(vk_f8, 119) \
    X(vk_f9, 120) \
    X(vk_f10, 121) \
    X(vk_f11, 122) \
    X(vk_f12, 123) \
    X(vk_lshift, 160) \
    X(vk_rshift, 161) \
    X(vk_lcontrol, 162) \
    X(vk_rcontrol, 163) \
    X(vk_lalt, 164) \
    X(vk_ralt, 165) \
    X(c_aqua, 0xFFFF00) \
    X(c_black, 0x000000) \
    X(c_blue, 0xFF0000) \
    X(c_dkgray, 0x404040) \
    X(c_dkgrey, 0x404040) \
    X(c_fuchsia, 0xFF00FF) \
    X(c_gray, 0x808080) \
    X(c_grey, 0x808080) \
    X(c_green, 0x008000) \
    X(c_lime, 0x00FF00) \
    X(c_ltgray, 0xC0C0C0) \
    X(c_ltgrey, 0xC0C0C0) \
    X(c_maroon, 0x000080) \
    X(c_navy, 0x800000) \
    X(c_olive, 0x008080) \
    X(c_orange, 0x40A0FF) \
    X(c_purple, 0x800080) \
    X(c_red, 0x0000FF) \
    X(c_silver, 0xC0C0C0) \
    X(c_teal, 0x808000) \
    X(c_white, 0xFFFFFF) \
    X(c_yellow, 0x00FFFF) \
    X(ev_create, 0) \
    X(ev_destroy, 1) \
    X(ev_alarm, 2) \
    X(ev_step, 3) \
    X(ev_collision, 4) \
    X(ev_keyboard, 5) \
    X(ev_mouse, 6) \
    X(ev_other, 7) \
    X(ev_draw, 8) \
    X(ev_keypress, 9) \
    X(ev_keyrelease, 10) \
    X(ev_trigger, 11) \
    X(ev_cleanup, 12) \
    X(ev_gesture, 13) \
    X(ev_pre_create, 14) \
    X(ev_step_normal, 0) \
    X(ev_step_begin, 1) \
    X(ev_step_end, 2) \
    X(ev_draw_normal, 0) \
    X(ev_gui, 64) \
    X(ev_draw_begin, 72) \
    X(ev_draw_end, 73) \
    X(ev_gui_begin, 74) \
    X(ev_gui_end, 75) \
    X(ev_draw_pre, 76) \
    X(ev_draw_post, 77) \
    X(ev_left_button, 0) \
    X(ev_right_button, 1) \
    X(ev_middle_button, 2) \
    X(ev_no_button, 3) \
    X(ev_left_press, 4) \
    X(ev_right_press, 5) \
    X(ev_middle_press, 6) \
    X(ev_left_release, 7) \
    X(ev_right_release, 8) \
    X(ev_middle_release, 9) \
    X(ev_mouse_enter, 10) \
    X(ev_mouse_leave, 11) \
    X(ev_global_left_button, 50) \
    X(ev_global_right_button, 51) \
    X(ev_global_middle_button, 52) \
    X(ev_global_left_press, 53) \
    X(ev_global_right_press, 54) \
    X(ev_global_middle_press, 55) \
    X(ev_global_left_release, 56) \
    X(ev_global_right_release, 57) \
    X(ev_global_middle_release, 58) \
    X(ev_mouse_wheel_up, 60) \
    X(ev_mouse_wheel_down, 61) \
    X(ev_outside, 0) \
    X(ev_boundary, 1) \
    X(ev_game_start, 2) \
    X(ev_game_end, 3) \
    X(ev_room_start, 4) \
    X(ev_room_end, 5) \
    X(ev_no_more_lives, 6) \
    X(ev_animation_end, 7) \
    X(ev_end_of_path, 8) \
    X(ev_no_more_health, 9) \
    X(ev_user0, 10) \
    X(ev_user1, 11) \
    X(ev_user2, 12) \
    X(ev_user3, 13) \
    X(ev_user4, 14) \
    X(ev_user5, 15) \
    X(ev_user6, 16) \
    X(ev_user7, 17) \
    X(ev_user8, 18) \
    X(ev_user9, 19) \
    X(ev_user10, 20) \
    X(ev_user11, 21) \
    X(ev_user12, 22) \
    X(ev_user13, 23) \
    X(ev_user14, 24) \
    X(ev_user15, 25) \
    X(ev_outside_view0, 40) \
    X(ev_outside_view1, 41) \
    X(ev_outside_view2, 42) \
    X(ev_outside_view3, 43) \
    X(ev_outside_view4, 44) \
    X(ev_outside_view5, 45) \
    X(ev_outside_view6, 46) \
    X(ev_outside_view7, 47) \
    X(ev_boundary_view0, 50) \
    X(ev_boundary_view1, 51) \
    X(ev_boundary_view2, 52) \
    X(ev_boundary_view3, 53) \
    X(ev_boundary_view4, 54) \
    X(ev_boundary_view5, 55) \
    X(ev_boundary_view6, 56) \
    X(ev_boundary_view7, 57) \
    X(ev_async_web_image_load, 60) \
    X(ev_async_web, 62) \
    X(ev_async_dialog, 63) \
    X(ev_async_save_load, 72) \
    X(ev_async_system_event, 75) \
    X(ev_tap, 0) \
    X(ev_double_tap, 1) \
    X(ev_drag_start, 2) \
    X(ev_dragging, 3) \
    X(ev_drag_end, 4) \
    X(ev_flick, 5) \
    X(ev_pinch_start, 6) \
    X(ev_pinch_in, 7) \
    X(ev_pinch_out, 8) \
    X(ev_pinch_end, 9) \
    X(ev_rotate_start, 10) \
    X(ev_rotating, 11) \
    X(ev_rotate_end, 12) \
    X(ev_global_tap, 64) \
    X(ev_global_double_tap, 65) \
    X(ev_global_drag_start, 66) \
    X(ev_global_dragging, 67) \
    X(ev_global_drag_end, 68) \
    X(ev_global_flick, 69) \
    X(ev_global_pinch_start, 70) \
    X(ev_global_pinch_in, 71) \
    X(ev_global_pinch_out, 72) \
    X(ev_global_pinch_end, 73) \
    X(ev_global_rotate_start, 74) \
    X(ev_global_rotating, 75) \
    X(ev_global_rotate_end, 76) \
    X(mb_any, -1) \
    X(mb_none, 0) \
    X(mb_left, 1) \
    X(mb_right, 2) \
    X(mb_middle, 3) \
    X(mb_side1, 4) \
    X(mb_side2, 5) \
    X(gp_face1, GP_BUTTON_FIRST_ + 0) \
    X(gp_face2, GP_BUTTON_FIRST_ + 1) \
    X(gp_face3, GP_BUTTON_FIRST_ + 2) \
    X(gp_face4, GP_BUTTON_FIRST_ + 3) \
    X(gp_shoulderl, GP_BUTTON_FIRST_ + 4) \
    X(gp_shoulderr, GP_BUTTON_FIRST_ + 5) \
    X(gp_shoulderlb, GP_BUTTON_FIRST_ + 6) \
    X(gp_shoulderrb, GP_BUTTON_FIRST_ + 7) \
    X(gp_select, GP_BUTTON_FIRST_ + 8) \
    X(gp_start, GP_BUTTON_FIRST_ + 9) \
    X(gp_stickl, GP_BUTTON_FIRST_ + 10) \
    X(gp_stickr, GP_BUTTON_FIRST_ + 11) \
    X(gp_padu, GP_BUTTON_FIRST_ + 12) \
    X(gp_padd, GP_BUTTON_FIRST_ + 13) \
    X(gp_padl, GP_BUTTON_FIRST_ + 14) \
    X(gp_padr, GP_BUTTON_FIRST_ + 15) \
    X(gp_axislh, GP_AXIS_FIRST_ + 0) \
    X(gp_axislv, GP_AXIS_FIRST_ + 1) \
    X(gp_axisrh, GP_AXIS_FIRST_ + 2) \
    X(gp_axisrv, GP_AXIS_FIRST_ + 3) \
    X(fa_left, 0) \
    X(fa_center, 1) \
    X(fa_right, 2) \
    X(fa_top, 0) \
    X(fa_middle, 1) \
    X(fa_bottom, 2) \
    X(fa_readonly, 1) \
    X(fa_hidden, 2) \
    X(fa_sysfile, 4) \
    X(fa_volumeid, 8) \
    X(fa_directory, 16) \
    X(fa_archive, 32) \
    X(bm_normal, 0) \
    X(bm_add, 1) \
    X(bm_max, 2) \
    X(bm_subtract, 3) \
    X(bm_min, 4) \
    X(bm_reverse_subtract, 5) \
    X(bm_zero, 1) \
    X(bm_one, 2) \
    X(bm_src_colour, 3) \
    X(bm_inv_src_colour, 4) \
    X(bm_src_alpha, 5) \
    X(bm_inv_src_alpha, 6) \
    X(bm_dest_alpha, 7) \
    X(bm_inv_dest_alpha, 8) \
    X(bm_dest_colour, 9) \
    X(bm_inv_dest_colour, 10) \
    X(bm_src_alpha_sat, 11) \
    X(ds_type_map, DS_TYPE_MAP) \
    X(ds_type_list, DS_TYPE_LIST) \
    X(ds_type_stack, DS_TYPE_STACK) \
    X(ds_type_queue, DS_TYPE_QUEUE) \
    X(ds_type_grid, DS_TYPE_GRID) \
    X(ds_type_priority, DS_TYPE_PRIORITY) \
    X(pr_pointlist, PT_POINTLIST) \
    X(pr_linelist, PT_LINELIST) \
    X(pr_linestrip, PT_LINESTRIP) \
    X(pr_trianglelist, PT_TRIANGLELIST) \
    X(pr_trianglestrip, PT_TRIANGLESTRIP) \
    X(pr_trianglefan, PT_TRIANGLEFAN) \
    X(tm_sleep, 0) \
    X(tm_countvsyncs, 1) \
    X(tm_systemtiming, 2) \
    X(timezone_local, 1) \
    X(timezone_utc, 0) \
    X(noone, -4) \
    X(all, -3) \
    /* end of the table */
// clang-format on

namespace kvl {

namespace constants {
#define KVL_CONSTANT_(name, value) inline constexpr int name = (value);
KVL_CONSTANTS(KVL_CONSTANT_)
#undef KVL_CONSTANT_
}  // namespace constants

// The table by name, in its order.
struct NamedConstant {
    const char* name;
    int value;
};
#define KVL_CONSTANT_ROW_(name, value) {#name, (value)},
inline constexpr NamedConstant kConstantTable[] = {KVL_CONSTANTS(KVL_CONSTANT_ROW_)};
#undef KVL_CONSTANT_ROW_

}  // namespace kvl

#undef GP_BUTTON_FIRST_
#undef GP_AXIS_FIRST_
