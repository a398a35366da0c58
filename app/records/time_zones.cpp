// The time-zone table and its hash index, both compile-time constants
// (time_zones.h Z1-Z3).
#include "app/records/time_zones.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace tavrin {

namespace {

// The rows in groups of one offset, several a line.
// clang-format off
constexpr TimeZoneRow kRows[] = {
    // UTC-12:00
    {"Etc/GMT+12", -720},
    // UTC-11:00
    {"Etc/GMT+11", -660}, {"Pacific/Midway", -660}, {"Pacific/Niue", -660}, {"Pacific/Pago_Pago", -660},
    {"Pacific/Samoa", -660}, {"US/Samoa", -660},
    // UTC-10:00
    {"Etc/GMT+10", -600}, {"HST", -600}, {"Pacific/Honolulu", -600}, {"Pacific/Johnston", -600},
    {"Pacific/Rarotonga", -600}, {"Pacific/Tahiti", -600}, {"US/Hawaii", -600},
    // UTC-09:30
    {"Pacific/Marquesas", -570},
    // UTC-09:00
    {"America/Adak", -540}, {"America/Atka", -540}, {"Etc/GMT+9", -540}, {"Pacific/Gambier", -540},
    {"US/Aleutian", -540},
    // UTC-08:00
    {"America/Anchorage", -480}, {"America/Juneau", -480}, {"America/Metlakatla", -480}, {"America/Nome", -480},
    {"America/Sitka", -480}, {"America/Yakutat", -480}, {"Etc/GMT+8", -480}, {"Pacific/Pitcairn", -480},
    {"US/Alaska", -480},
    // UTC-07:00
    {"America/Creston", -420}, {"America/Dawson", -420}, {"America/Dawson_Creek", -420}, {"America/Ensenada", -420},
    {"America/Fort_Nelson", -420}, {"America/Hermosillo", -420}, {"America/Los_Angeles", -420},
    {"America/Mazatlan", -420}, {"America/Phoenix", -420}, {"America/Santa_Isabel", -420}, {"America/Tijuana", -420},
    {"America/Vancouver", -420}, {"America/Whitehorse", -420}, {"Canada/Pacific", -420}, {"Canada/Yukon", -420},
    {"Etc/GMT+7", -420}, {"Mexico/BajaNorte", -420}, {"Mexico/BajaSur", -420}, {"MST", -420}, {"PST8PDT", -420},
    {"US/Arizona", -420}, {"US/Pacific", -420},
    // UTC-06:00
    {"America/Bahia_Banderas", -360}, {"America/Belize", -360}, {"America/Boise", -360},
    {"America/Cambridge_Bay", -360}, {"America/Chihuahua", -360}, {"America/Ciudad_Juarez", -360},
    {"America/Costa_Rica", -360}, {"America/Denver", -360}, {"America/Edmonton", -360}, {"America/El_Salvador", -360},
    {"America/Guatemala", -360}, {"America/Inuvik", -360}, {"America/Managua", -360}, {"America/Merida", -360},
    {"America/Mexico_City", -360}, {"America/Monterrey", -360}, {"America/Regina", -360}, {"America/Shiprock", -360},
    {"America/Swift_Current", -360}, {"America/Tegucigalpa", -360}, {"America/Yellowknife", -360},
    {"Canada/Mountain", -360}, {"Canada/Saskatchewan", -360}, {"Etc/GMT+6", -360}, {"Mexico/General", -360},
    {"MST7MDT", -360}, {"Navajo", -360}, {"Pacific/Galapagos", -360}, {"US/Mountain", -360},
    // UTC-05:00
    {"America/Atikokan", -300}, {"America/Bogota", -300}, {"America/Cancun", -300}, {"America/Cayman", -300},
    {"America/Chicago", -300}, {"America/Coral_Harbour", -300}, {"America/Eirunepe", -300},
    {"America/Guayaquil", -300}, {"America/Indiana/Knox", -300}, {"America/Indiana/Tell_City", -300},
    {"America/Jamaica", -300}, {"America/Knox_IN", -300}, {"America/Lima", -300}, {"America/Matamoros", -300},
    {"America/Menominee", -300}, {"America/North_Dakota/Beulah", -300}, {"America/North_Dakota/Center", -300},
    {"America/North_Dakota/New_Salem", -300}, {"America/Ojinaga", -300}, {"America/Panama", -300},
    {"America/Porto_Acre", -300}, {"America/Rainy_River", -300}, {"America/Rankin_Inlet", -300},
    {"America/Resolute", -300}, {"America/Rio_Branco", -300}, {"America/Winnipeg", -300}, {"Brazil/Acre", -300},
    {"Canada/Central", -300}, {"Chile/EasterIsland", -300}, {"CST6CDT", -300}, {"EST", -300}, {"Etc/GMT+5", -300},
    {"Jamaica", -300}, {"Pacific/Easter", -300}, {"US/Central", -300}, {"US/Indiana-Starke", -300},
    // UTC-04:00
    {"America/Anguilla", -240}, {"America/Antigua", -240}, {"America/Aruba", -240}, {"America/Barbados", -240},
    {"America/Blanc-Sablon", -240}, {"America/Boa_Vista", -240}, {"America/Campo_Grande", -240},
    {"America/Caracas", -240}, {"America/Cuiaba", -240}, {"America/Curacao", -240}, {"America/Detroit", -240},
    {"America/Dominica", -240}, {"America/Fort_Wayne", -240}, {"America/Grand_Turk", -240}, {"America/Grenada", -240},
    {"America/Guadeloupe", -240}, {"America/Guyana", -240}, {"America/Havana", -240},
    {"America/Indiana/Indianapolis", -240}, {"America/Indiana/Marengo", -240}, {"America/Indiana/Petersburg", -240},
    {"America/Indiana/Vevay", -240}, {"America/Indiana/Vincennes", -240}, {"America/Indiana/Winamac", -240},
    {"America/Indianapolis", -240}, {"America/Iqaluit", -240}, {"America/Kentucky/Louisville", -240},
    {"America/Kentucky/Monticello", -240}, {"America/Kralendijk", -240}, {"America/La_Paz", -240},
    {"America/Louisville", -240}, {"America/Lower_Princes", -240}, {"America/Manaus", -240},
    {"America/Marigot", -240}, {"America/Martinique", -240}, {"America/Montreal", -240}, {"America/Montserrat", -240},
    {"America/Nassau", -240}, {"America/New_York", -240}, {"America/Nipigon", -240}, {"America/Pangnirtung", -240},
    {"America/Port-au-Prince", -240}, {"America/Port_of_Spain", -240}, {"America/Porto_Velho", -240},
    {"America/Puerto_Rico", -240}, {"America/Santo_Domingo", -240}, {"America/St_Barthelemy", -240},
    {"America/St_Kitts", -240}, {"America/St_Lucia", -240}, {"America/St_Thomas", -240}, {"America/St_Vincent", -240},
    {"America/Thunder_Bay", -240}, {"America/Toronto", -240}, {"America/Tortola", -240}, {"America/Virgin", -240},
    {"Brazil/West", -240}, {"Canada/Eastern", -240}, {"Cuba", -240}, {"EST5EDT", -240}, {"Etc/GMT+4", -240},
    {"US/East-Indiana", -240}, {"US/Eastern", -240}, {"US/Michigan", -240},
    // UTC-03:00
    {"America/Araguaina", -180}, {"America/Argentina/Buenos_Aires", -180}, {"America/Argentina/Catamarca", -180},
    {"America/Argentina/ComodRivadavia", -180}, {"America/Argentina/Cordoba", -180},
    {"America/Argentina/Jujuy", -180}, {"America/Argentina/La_Rioja", -180}, {"America/Argentina/Mendoza", -180},
    {"America/Argentina/Rio_Gallegos", -180}, {"America/Argentina/Salta", -180}, {"America/Argentina/San_Juan", -180},
    {"America/Argentina/San_Luis", -180}, {"America/Argentina/Tucuman", -180}, {"America/Argentina/Ushuaia", -180},
    {"America/Asuncion", -180}, {"America/Bahia", -180}, {"America/Belem", -180}, {"America/Buenos_Aires", -180},
    {"America/Catamarca", -180}, {"America/Cayenne", -180}, {"America/Cordoba", -180}, {"America/Fortaleza", -180},
    {"America/Glace_Bay", -180}, {"America/Goose_Bay", -180}, {"America/Halifax", -180}, {"America/Jujuy", -180},
    {"America/Maceio", -180}, {"America/Mendoza", -180}, {"America/Moncton", -180}, {"America/Montevideo", -180},
    {"America/Paramaribo", -180}, {"America/Punta_Arenas", -180}, {"America/Recife", -180}, {"America/Rosario", -180},
    {"America/Santarem", -180}, {"America/Santiago", -180}, {"America/Sao_Paulo", -180}, {"America/Thule", -180},
    {"Antarctica/Palmer", -180}, {"Antarctica/Rothera", -180}, {"Atlantic/Bermuda", -180}, {"Atlantic/Stanley", -180},
    {"Brazil/East", -180}, {"Canada/Atlantic", -180}, {"Chile/Continental", -180}, {"Etc/GMT+3", -180},
    // UTC-02:30
    {"America/St_Johns", -150}, {"Canada/Newfoundland", -150},
    // UTC-02:00
    {"America/Miquelon", -120}, {"America/Noronha", -120}, {"Atlantic/South_Georgia", -120},
    {"Brazil/DeNoronha", -120}, {"Etc/GMT+2", -120},
    // UTC-01:00
    {"America/Godthab", -60}, {"America/Nuuk", -60}, {"America/Scoresbysund", -60}, {"Atlantic/Cape_Verde", -60},
    {"Etc/GMT+1", -60},
    // UTC+00:00
    {"Africa/Abidjan", 0}, {"Africa/Accra", 0}, {"Africa/Bamako", 0}, {"Africa/Banjul", 0}, {"Africa/Bissau", 0},
    {"Africa/Casablanca", 0}, {"Africa/Conakry", 0}, {"Africa/Dakar", 0}, {"Africa/El_Aaiun", 0},
    {"Africa/Freetown", 0}, {"Africa/Lome", 0}, {"Africa/Monrovia", 0}, {"Africa/Nouakchott", 0},
    {"Africa/Ouagadougou", 0}, {"Africa/Sao_Tome", 0}, {"Africa/Timbuktu", 0}, {"America/Danmarkshavn", 0},
    {"Atlantic/Azores", 0}, {"Atlantic/Reykjavik", 0}, {"Atlantic/St_Helena", 0}, {"Etc/GMT", 0}, {"Etc/GMT+0", 0},
    {"Etc/GMT-0", 0}, {"Etc/GMT0", 0}, {"Etc/Greenwich", 0}, {"Etc/UCT", 0}, {"Etc/Universal", 0}, {"Etc/UTC", 0},
    {"Etc/Zulu", 0}, {"Factory", 0}, {"GMT", 0}, {"GMT+0", 0}, {"GMT-0", 0}, {"GMT0", 0}, {"Greenwich", 0},
    {"Iceland", 0}, {"UCT", 0}, {"Universal", 0}, {"UTC", 0}, {"Zulu", 0},
    // UTC+01:00
    {"Africa/Algiers", 60}, {"Africa/Bangui", 60}, {"Africa/Brazzaville", 60}, {"Africa/Douala", 60},
    {"Africa/Kinshasa", 60}, {"Africa/Lagos", 60}, {"Africa/Libreville", 60}, {"Africa/Luanda", 60},
    {"Africa/Malabo", 60}, {"Africa/Ndjamena", 60}, {"Africa/Niamey", 60}, {"Africa/Porto-Novo", 60},
    {"Africa/Tunis", 60}, {"Atlantic/Canary", 60}, {"Atlantic/Faeroe", 60}, {"Atlantic/Faroe", 60},
    {"Atlantic/Madeira", 60}, {"Eire", 60}, {"Etc/GMT-1", 60}, {"Europe/Belfast", 60}, {"Europe/Dublin", 60},
    {"Europe/Guernsey", 60}, {"Europe/Isle_of_Man", 60}, {"Europe/Jersey", 60}, {"Europe/Lisbon", 60},
    {"Europe/London", 60}, {"GB", 60}, {"GB-Eire", 60}, {"Portugal", 60}, {"WET", 60},
    // UTC+02:00
    {"Africa/Blantyre", 120}, {"Africa/Bujumbura", 120}, {"Africa/Ceuta", 120}, {"Africa/Gaborone", 120},
    {"Africa/Harare", 120}, {"Africa/Johannesburg", 120}, {"Africa/Juba", 120}, {"Africa/Khartoum", 120},
    {"Africa/Kigali", 120}, {"Africa/Lubumbashi", 120}, {"Africa/Lusaka", 120}, {"Africa/Maputo", 120},
    {"Africa/Maseru", 120}, {"Africa/Mbabane", 120}, {"Africa/Tripoli", 120}, {"Africa/Windhoek", 120},
    {"Antarctica/Troll", 120}, {"Arctic/Longyearbyen", 120}, {"Atlantic/Jan_Mayen", 120}, {"CET", 120},
    {"Etc/GMT-2", 120}, {"Europe/Amsterdam", 120}, {"Europe/Andorra", 120}, {"Europe/Belgrade", 120},
    {"Europe/Berlin", 120}, {"Europe/Bratislava", 120}, {"Europe/Brussels", 120}, {"Europe/Budapest", 120},
    {"Europe/Busingen", 120}, {"Europe/Copenhagen", 120}, {"Europe/Gibraltar", 120}, {"Europe/Kaliningrad", 120},
    {"Europe/Ljubljana", 120}, {"Europe/Luxembourg", 120}, {"Europe/Madrid", 120}, {"Europe/Malta", 120},
    {"Europe/Monaco", 120}, {"Europe/Oslo", 120}, {"Europe/Paris", 120}, {"Europe/Podgorica", 120},
    {"Europe/Prague", 120}, {"Europe/Rome", 120}, {"Europe/San_Marino", 120}, {"Europe/Sarajevo", 120},
    {"Europe/Skopje", 120}, {"Europe/Stockholm", 120}, {"Europe/Tirane", 120}, {"Europe/Vaduz", 120},
    {"Europe/Vatican", 120}, {"Europe/Vienna", 120}, {"Europe/Warsaw", 120}, {"Europe/Zagreb", 120},
    {"Europe/Zurich", 120}, {"Libya", 120}, {"MET", 120}, {"Poland", 120},
    // UTC+03:00
    {"Africa/Addis_Ababa", 180}, {"Africa/Asmara", 180}, {"Africa/Asmera", 180}, {"Africa/Cairo", 180},
    {"Africa/Dar_es_Salaam", 180}, {"Africa/Djibouti", 180}, {"Africa/Kampala", 180}, {"Africa/Mogadishu", 180},
    {"Africa/Nairobi", 180}, {"Antarctica/Syowa", 180}, {"Asia/Aden", 180}, {"Asia/Amman", 180},
    {"Asia/Baghdad", 180}, {"Asia/Bahrain", 180}, {"Asia/Beirut", 180}, {"Asia/Damascus", 180},
    {"Asia/Famagusta", 180}, {"Asia/Gaza", 180}, {"Asia/Hebron", 180}, {"Asia/Istanbul", 180},
    {"Asia/Jerusalem", 180}, {"Asia/Kuwait", 180}, {"Asia/Nicosia", 180}, {"Asia/Qatar", 180}, {"Asia/Riyadh", 180},
    {"Asia/Tel_Aviv", 180}, {"EET", 180}, {"Egypt", 180}, {"Etc/GMT-3", 180}, {"Europe/Athens", 180},
    {"Europe/Bucharest", 180}, {"Europe/Chisinau", 180}, {"Europe/Helsinki", 180}, {"Europe/Istanbul", 180},
    {"Europe/Kiev", 180}, {"Europe/Kirov", 180}, {"Europe/Kyiv", 180}, {"Europe/Mariehamn", 180},
    {"Europe/Minsk", 180}, {"Europe/Moscow", 180}, {"Europe/Nicosia", 180}, {"Europe/Riga", 180},
    {"Europe/Simferopol", 180}, {"Europe/Sofia", 180}, {"Europe/Tallinn", 180}, {"Europe/Tiraspol", 180},
    {"Europe/Uzhgorod", 180}, {"Europe/Vilnius", 180}, {"Europe/Volgograd", 180}, {"Europe/Zaporozhye", 180},
    {"Indian/Antananarivo", 180}, {"Indian/Comoro", 180}, {"Indian/Mayotte", 180}, {"Israel", 180}, {"Turkey", 180},
    {"W-SU", 180},
    // UTC+03:30
    {"Asia/Tehran", 210}, {"Iran", 210},
    // UTC+04:00
    {"Asia/Baku", 240}, {"Asia/Dubai", 240}, {"Asia/Muscat", 240}, {"Asia/Tbilisi", 240}, {"Asia/Yerevan", 240},
    {"Etc/GMT-4", 240}, {"Europe/Astrakhan", 240}, {"Europe/Samara", 240}, {"Europe/Saratov", 240},
    {"Europe/Ulyanovsk", 240}, {"Indian/Mahe", 240}, {"Indian/Mauritius", 240}, {"Indian/Reunion", 240},
    // UTC+04:30
    {"Asia/Kabul", 270},
    // UTC+05:00
    {"Antarctica/Mawson", 300}, {"Antarctica/Vostok", 300}, {"Asia/Almaty", 300}, {"Asia/Aqtau", 300},
    {"Asia/Aqtobe", 300}, {"Asia/Ashgabat", 300}, {"Asia/Ashkhabad", 300}, {"Asia/Atyrau", 300},
    {"Asia/Dushanbe", 300}, {"Asia/Karachi", 300}, {"Asia/Oral", 300}, {"Asia/Qostanay", 300},
    {"Asia/Qyzylorda", 300}, {"Asia/Samarkand", 300}, {"Asia/Tashkent", 300}, {"Asia/Yekaterinburg", 300},
    {"Etc/GMT-5", 300}, {"Indian/Kerguelen", 300}, {"Indian/Maldives", 300},
    // UTC+05:30
    {"Asia/Calcutta", 330}, {"Asia/Colombo", 330}, {"Asia/Kolkata", 330},
    // UTC+05:45
    {"Asia/Kathmandu", 345}, {"Asia/Katmandu", 345},
    // UTC+06:00
    {"Asia/Bishkek", 360}, {"Asia/Dacca", 360}, {"Asia/Dhaka", 360}, {"Asia/Kashgar", 360}, {"Asia/Omsk", 360},
    {"Asia/Thimbu", 360}, {"Asia/Thimphu", 360}, {"Asia/Urumqi", 360}, {"Etc/GMT-6", 360}, {"Indian/Chagos", 360},
    // UTC+06:30
    {"Asia/Rangoon", 390}, {"Asia/Yangon", 390}, {"Indian/Cocos", 390},
    // UTC+07:00
    {"Antarctica/Davis", 420}, {"Asia/Bangkok", 420}, {"Asia/Barnaul", 420}, {"Asia/Ho_Chi_Minh", 420},
    {"Asia/Hovd", 420}, {"Asia/Jakarta", 420}, {"Asia/Krasnoyarsk", 420}, {"Asia/Novokuznetsk", 420},
    {"Asia/Novosibirsk", 420}, {"Asia/Phnom_Penh", 420}, {"Asia/Pontianak", 420}, {"Asia/Saigon", 420},
    {"Asia/Tomsk", 420}, {"Asia/Vientiane", 420}, {"Etc/GMT-7", 420}, {"Indian/Christmas", 420},
    // UTC+08:00
    {"Antarctica/Casey", 480}, {"Asia/Brunei", 480}, {"Asia/Choibalsan", 480}, {"Asia/Chongqing", 480},
    {"Asia/Chungking", 480}, {"Asia/Harbin", 480}, {"Asia/Hong_Kong", 480}, {"Asia/Irkutsk", 480},
    {"Asia/Kuala_Lumpur", 480}, {"Asia/Kuching", 480}, {"Asia/Macao", 480}, {"Asia/Macau", 480},
    {"Asia/Makassar", 480}, {"Asia/Manila", 480}, {"Asia/Shanghai", 480}, {"Asia/Singapore", 480},
    {"Asia/Taipei", 480}, {"Asia/Ujung_Pandang", 480}, {"Asia/Ulaanbaatar", 480}, {"Asia/Ulan_Bator", 480},
    {"Australia/Perth", 480}, {"Australia/West", 480}, {"Etc/GMT-8", 480}, {"Hongkong", 480}, {"PRC", 480},
    {"ROC", 480}, {"Singapore", 480},
    // UTC+08:45
    {"Australia/Eucla", 525},
    // UTC+09:00
    {"Asia/Chita", 540}, {"Asia/Dili", 540}, {"Asia/Jayapura", 540}, {"Asia/Khandyga", 540}, {"Asia/Pyongyang", 540},
    {"Asia/Seoul", 540}, {"Asia/Tokyo", 540}, {"Asia/Yakutsk", 540}, {"Etc/GMT-9", 540}, {"Japan", 540},
    {"Pacific/Palau", 540}, {"ROK", 540},
    // UTC+09:30
    {"Australia/Darwin", 570}, {"Australia/North", 570},
    // UTC+10:00
    {"Antarctica/DumontDUrville", 600}, {"Asia/Ust-Nera", 600}, {"Asia/Vladivostok", 600},
    {"Australia/Brisbane", 600}, {"Australia/Lindeman", 600}, {"Australia/Queensland", 600}, {"Etc/GMT-10", 600},
    {"Pacific/Chuuk", 600}, {"Pacific/Guam", 600}, {"Pacific/Port_Moresby", 600}, {"Pacific/Saipan", 600},
    {"Pacific/Truk", 600}, {"Pacific/Yap", 600},
    // UTC+10:30
    {"Australia/Adelaide", 630}, {"Australia/Broken_Hill", 630}, {"Australia/South", 630},
    {"Australia/Yancowinna", 630},
    // UTC+11:00
    {"Antarctica/Macquarie", 660}, {"Asia/Magadan", 660}, {"Asia/Sakhalin", 660}, {"Asia/Srednekolymsk", 660},
    {"Australia/ACT", 660}, {"Australia/Canberra", 660}, {"Australia/Currie", 660}, {"Australia/Hobart", 660},
    {"Australia/LHI", 660}, {"Australia/Lord_Howe", 660}, {"Australia/Melbourne", 660}, {"Australia/NSW", 660},
    {"Australia/Sydney", 660}, {"Australia/Tasmania", 660}, {"Australia/Victoria", 660}, {"Etc/GMT-11", 660},
    {"Pacific/Bougainville", 660}, {"Pacific/Efate", 660}, {"Pacific/Guadalcanal", 660}, {"Pacific/Kosrae", 660},
    {"Pacific/Noumea", 660}, {"Pacific/Pohnpei", 660}, {"Pacific/Ponape", 660},
    // UTC+12:00
    {"Asia/Anadyr", 720}, {"Asia/Kamchatka", 720}, {"Etc/GMT-12", 720}, {"Kwajalein", 720}, {"Pacific/Fiji", 720},
    {"Pacific/Funafuti", 720}, {"Pacific/Kwajalein", 720}, {"Pacific/Majuro", 720}, {"Pacific/Nauru", 720},
    {"Pacific/Norfolk", 720}, {"Pacific/Tarawa", 720}, {"Pacific/Wake", 720}, {"Pacific/Wallis", 720},
    // UTC+13:00
    {"Antarctica/McMurdo", 780}, {"Antarctica/South_Pole", 780}, {"Etc/GMT-13", 780}, {"NZ", 780},
    {"Pacific/Apia", 780}, {"Pacific/Auckland", 780}, {"Pacific/Enderbury", 780}, {"Pacific/Fakaofo", 780},
    {"Pacific/Kanton", 780}, {"Pacific/Tongatapu", 780},
    // UTC+13:45
    {"NZ-CHAT", 825}, {"Pacific/Chatham", 825},
    // UTC+14:00
    {"Etc/GMT-14", 840}, {"Pacific/Kiritimati", 840},};
// clang-format on
constexpr size_t kRowCount = std::size(kRows);
static_assert(kRowCount == 597, "the table holds 597 zones");

// Up to eight bytes from p, the first in the lowest position.
constexpr uint64_t Word(const char* p, size_t n) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint64_t(uint8_t(p[i])) << (8 * i);
    return w;
}
// The same word read at run time: whole words with one load each, a tail of
// a name of eight bytes or more as the top bytes of its last word.
inline uint64_t Load(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;  // little-endian (x86-64)
}

constexpr uint64_t Mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

// One hash at compile time and at run time, eight bytes a step.
constexpr uint32_t NameHash(std::string_view s) {
    const size_t n = s.size(), whole = n & ~size_t(7), rest = n & 7;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    if (std::is_constant_evaluated()) {
        for (size_t i = 0; i < whole; i += 8) h = Mix(h, Word(s.data() + i, 8));
        if (rest) h = Mix(h, Word(s.data() + whole, rest));
    } else {
        for (size_t i = 0; i < whole; i += 8) h = Mix(h, Load(s.data() + i));
        if (rest) h = Mix(h, n >= 8 ? Load(s.data() + n - 8) >> (8 * (8 - rest)) : Word(s.data() + whole, rest));
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return uint32_t(h ^ (h >> 29));
}

// Open addressing with linear probing: slot k holds 1 + the row index, 0 when
// empty; fewer than a third of the slots are used.
constexpr uint32_t kSlotCount = 2048, kSlotMask = kSlotCount - 1;
static_assert(kRowCount * 3 < kSlotCount);

struct Index {
    std::array<uint16_t, kSlotCount> slots{};
    bool unique = true;
};

constexpr Index BuildIndex() {
    Index index;
    for (size_t row = 0; row < kRowCount; ++row) {
        uint32_t slot = NameHash(kRows[row].name) & kSlotMask;
        while (index.slots[slot] != 0) {
            if (kRows[index.slots[slot] - 1].name == kRows[row].name) index.unique = false;
            slot = (slot + 1) & kSlotMask;
        }
        index.slots[slot] = uint16_t(row + 1);
    }
    return index;
}
constexpr Index kIndex = BuildIndex();
static_assert(kIndex.unique, "every zone name is listed once");

}  // namespace

std::span<const TimeZoneRow> TimeZoneRows() { return kRows; }

double TimeZoneOffset(std::string_view name) {
    for (uint32_t slot = NameHash(name) & kSlotMask;; slot = (slot + 1) & kSlotMask) {
        const uint16_t entry = kIndex.slots[slot];
        if (entry == 0) return 0;
        const TimeZoneRow& row = kRows[entry - 1];
        if (row.name == name) return row.minutes;
    }
}

}  // namespace tavrin
