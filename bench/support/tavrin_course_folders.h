#pragma once
// A teacher's student folders of course files for the dashboard's course
// benchmarks, written with the program's own writers: the student list, per
// student a side-panel file and its course files, each assignment with its
// expected minutes, mark weight, task flags (as ds_list_write writes them),
// grade and planned day. The files are put in the program's file index.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/data_file.h"
#include "bench/support/tavrin_run.h"

namespace benchtavrin {

struct CourseFolders {
    int students = 30, courses = 8, items = 150;
};

// The list text of the flags (true as 1).
inline std::string FlagListText(CInstance* self, [[maybe_unused]] CInstance* other, const std::vector<bool>& flags) {
    const VXRValue list = KVL_CALL(ds_list_create);
    for (bool f : flags) KVL_CALL(ds_list_add, list, f ? 1.0 : 0.0);
    const VXRValue text = KVL_CALL(ds_list_write, list);
    KVL_CALL(ds_list_destroy, list);
    const char* chars = RValueText(&text);
    return chars != nullptr ? chars : "";
}

// Writes the folders of `size` around day `today` into the run's save area;
// the course files' paths (relative to the save area), in walk order.
inline std::vector<std::string> WriteCourseFolders(CInstance* self, CInstance* other, const CourseFolders& size,
                                                   double today) {
    const std::string save = Root() + "/save/";
    std::vector<std::string> index, courses;
    const auto put = [&](const std::string& path, const std::string& text) {
        std::ofstream(save + path, std::ios::binary) << text;
        index.push_back(path);
    };
    const std::string flagTexts[] = {FlagListText(self, other, {true, true}), FlagListText(self, other, {true, false}),
                                     FlagListText(self, other, {})};
    tavrin::FileList order, colours, names, shown;
    for (int s = 0; s < size.students; ++s) {
        order.emplace_back(std::in_place_type<std::string>, "pupil" + std::to_string(s));
        colours.push_back(double(0x102030 + 811 * s));
        names.emplace_back(std::in_place_type<std::string>, "Pupil " + std::to_string(s));
        shown.push_back(1.0);
    }
    mkdir((save + "bench").c_str(), 0700);
    tavrin::FileWriter list;
    list.Stamp(20245).Add("order", order).Add("colors", colours).Add("name", names).Add("visible", shown);
    put("bench/ss.info", list.Text());
    for (int s = 0; s < size.students; ++s) {
        const std::string folder = "pupil" + std::to_string(s);
        mkdir((save + folder).c_str(), 0700);
        tavrin::FileList ids, hues;
        for (int c = 0; c < size.courses; ++c) {
            const std::string id = "k" + std::to_string(c);
            ids.push_back(id);
            hues.push_back(double(0x406080 + 37 * c + s));
            std::vector<tavrin::FileList> rows;
            const double first = today - 60 + 7 * c;
            for (int k = 0; k < size.items; ++k) {
                const double planned = first + (k * 5 + s) % 120;
                const double grade = k % 3 == 0 ? -1.0 : double(50 + (k * 7 + c) % 51);
                rows.push_back(tavrin::FileList{"Task " + std::to_string(k), std::string(""), double(15 + k % 6 * 15),
                                                0.0, double(k % 4), flagTexts[(k + s) % 3], 0.0, 0.0, std::string(""),
                                                grade, std::string(""), planned, 600.0, 660.0});
            }
            tavrin::FileWriter course;
            course.Stamp(20245).AddObject("settings",
                                          {{"main", {"Course " + std::to_string(c) + " of " + folder, std::string(""), first}}});
            course.AddTable("content", rows);
            const std::string path = folder + "/" + id + ".course";
            put(path, course.Text());
            courses.push_back(path);
        }
        tavrin::FileWriter ccs;
        ccs.Stamp(20245).Add("order", ids).Add("colors", hues);
        put(folder + "/ccs.info", ccs.Text());
    }
    for (const std::string& f : index) KVL_CALL_SCRIPT(sc_add_to_list_of_files, f.c_str());
    return courses;
}

}  // namespace benchtavrin
