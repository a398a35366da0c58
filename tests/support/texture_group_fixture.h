#pragma once
// Texture groups and the built-ins over them without a GL context: the
// graphics built-ins registered, an empty texture table and sprite table,
// a texture load manager with job workers, and scratch save/game folders.
// PNG page files and buffers of PNG bytes are made on demand.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/job_manager.h"
#include "runtime/draw/scene/texture_group_add.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/json/json.h"
#include "runtime/script/call/name_tables.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/scene_builtin_support.h"
#include "tests/support/test_sprites.h"
#include "tests/support/texture_group_chunks.h"

namespace texgrouptest {

using scenetest::Call;
using scenetest::ErrorOf;
using scenetest::V;

class TextureGroupFixture : public kvtest::GfxNoOpFixture, public scenetest::SceneBuiltins {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        Start();
        TEXGROUPADD_ForgetHashes();
        ASSERT_TRUE(m_folders.CreateFolders("kvtexgroups"));
        GR_Texture_Init();
        testsprites::Clear();
        m_jobs = new JobManager();
        m_jobs->Init(2);
        g_pJobMan = m_jobs;
        TextureLoadManager_Create();
        g_TextureDebugMessages = 0;
    }
    void TearDown() override {
        TextureLoadManager_Destroy();
        m_jobs->Terminate();
        delete m_jobs;
        g_pJobMan = nullptr;
        TextureGroupInfo_Free();
        testsprites::Clear();
        for (int b : m_buffers) FreeIBuffer(b);
        GR_Texture_FreeGameData();
        GR_Texture_End();
        g_TextureDebugMessages = 0;
        m_folders.RemoveFolders();
        Stop();
        GfxNoOpFixture::TearDown();
    }

    // A 4 x 4 PNG of one colour at `path` (a full path).
    static void WritePng(const std::string& path, uint32_t colour) {
        const std::vector<uint32_t> pixels(16, colour);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(WritePNGFile(path.c_str(), pixels.data(), 4, 4));
    }
    // A buffer holding the bytes of such a PNG; its handle value.
    V PngBuffer(uint32_t colour) {
        const std::string path = m_folders.root + "/buffer.png";
        WritePng(path, colour);
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int index = CreateBuffer(int(bytes.size()), eBuffer_Format_Fixed, 1);
        IBuffer* buffer = GetIBuffer(index);
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(buffer->m_pData));
        m_buffers.push_back(index);
        return scenetest::V(gfxtest::Ref(int(BUFFER_REF_TAG), index));
    }
    // A struct value parsed from JSON text.
    static V Struct(const char* json) {
        V v;
        EXPECT_TRUE(JsonParse(&v.v, json)) << json;
        v.Root();
        return v;
    }
    // Runs the loader's frames until no request is queued (bounded).
    static void RunLoader() {
        TextureLoadManager& m = *g_pTexLoadMan;
        for (int i = 0; i < 2000 && (m.m_TextureRequests.m_Count || m.m_GroupRequests.m_Count); ++i) {
            m.Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The group's record by name (null when none).
    static STextureGroupInfo* Group(const char* name, int* index = nullptr) {
        return TextureGroupInfo_Find(name, index);
    }

    kvtest::SaveAndGameFolders m_folders;
    JobManager* m_jobs = nullptr;
    std::vector<int> m_buffers;
};

}  // namespace texgrouptest
