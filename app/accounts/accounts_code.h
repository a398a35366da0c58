#pragma once
// The accounts area's code entries: its scripts, constructors and object events,
// each listed once, as SCRIPT(name), FUNCTION(name) and EVENT(object, Event,
// subtype) (app/app_code.h gathers the areas' lists).
#define TAVRIN_ACCOUNTS_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_save_account)                           \
    SCRIPT(sc_account_type)                           \
    SCRIPT(sc_load_accounts_from_file)                \
    SCRIPT(sc_load_student_accounts_from_file)        \
    SCRIPT(sc_clean_accounts)                         \
    SCRIPT(sc_load_account)                           \
    SCRIPT(sc_close_account_now)                      \
    SCRIPT(sc_close_account)                          \
    SCRIPT(sc_zip_account)                            \
    SCRIPT(sc_unzip_account)                          \
    SCRIPT(sc_login)                                  \
    SCRIPT(sc_valid_email_with_hashtag)               \
    SCRIPT(kv_callback_google_login)                  \
    EVENT(ob_account_selector, Create, 0)             \
    EVENT(ob_account_selector, Mouse, 53)             \
    EVENT(ob_account_selector, Other, 10)             \
    EVENT(ob_account_selector, Other, 11)             \
    EVENT(ob_account_selector, Other, 12)             \
    EVENT(ob_account_selector, Other, 60)             \
    EVENT(ob_account_selector, Step, 0)               \
    EVENT(ob_account_selector, Draw, 72)              \
    EVENT(ob_account_selector, Draw, 73)              \
    EVENT(ob_account_selector, Destroy, 0)            \
    EVENT(ob_login, Create, 0)                        \
    EVENT(ob_login, Other, 10)                        \
    EVENT(ob_login, Other, 11)                        \
    EVENT(ob_login, Alarm, 0)                         \
    EVENT(ob_login, Alarm, 1)                         \
    EVENT(ob_login, Step, 0)                          \
    EVENT(ob_login, KeyPress, 9)                      \
    EVENT(ob_login, Mouse, 53)                        \
    EVENT(ob_login, Draw, 0)                          \
    EVENT(ob_login, Draw, 73)                         \
    EVENT(ob_login, Destroy, 0)                       \
    EVENT(ob_student_wizard, Create, 0)               \
    EVENT(ob_student_wizard, Mouse, 53)               \
    EVENT(ob_student_wizard, Other, 60)               \
    EVENT(ob_student_wizard, Step, 0)                 \
    EVENT(ob_student_wizard, Draw, 0)                 \
    EVENT(ob_student_wizard, Destroy, 0)
