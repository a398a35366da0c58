#pragma once
// The shader filter host: the host object of a filter's effect instance. It
// looks its shader's uniforms up once, keeps the filter's clock ("step") and
// draws its layer through the shader ("layer_begin", "layer_end").
//
//  H1. Single-layer mode ("kvAffectsSingleLayerOnly" true): "layer_begin"
//      redirects the layer's drawing into a pooled surface of the target's
//      size, which "layer_end" draws through the shader over the restored
//      target with premultiplied alpha. Otherwise "layer_end" replaces the
//      whole current surface with its image through the shader.
//  H2. Both hooks act only in the draw event (type 8, number 0); "layer_end"
//      only while a surface is the render target.
//  H3. t, the filter's time, is 0 until the second "step", then the seconds
//      since the first.
//  H4. Main thread only, inside the room drawing and the step.
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/core/matrix.h"
#include "runtime/script/object/object.h"

struct EffectInfo;
struct Shader;
class CInstance;

class FilterHost : public VXObjectBase {
public:
    FilterHost(Shader* shader, std::shared_ptr<const EffectInfo> info);
    ~FilterHost() override;

    void GetCommonShaderConstants();
    void GetCustomShaderConstants();
    void Step();
    void LayerBegin(int layerId);
    void LayerEnd(int layerId);
    void RoomStart() {}
    void RoomEnd();
    void Cleanup() { m_captureSurface = -1; }

    // The filter's time in seconds (H3).
    double Time() const { return double(m_elapsedTime) / 1000000.0; }
    int CaptureSurface() const { return m_captureSurface; }

    // The float value a parameter's time modulation m makes of v at time t:
    // the phase fmod(t, m / |v|) / (m / |v|), negated for a negative v; v
    // itself when m <= 0 or v is 0.
    static double TimeModulated(double v, float m, double t);

private:
    void SetParameterUniforms();

    Shader* m_pShader;
    std::shared_ptr<const EffectInfo> m_pInfo;  // shared with the effect instance
    int32_t m_captureSurface = -1;
    int64_t m_startTime = -1;
    int64_t m_elapsedTime = 0;
    int32_t m_vTime = -1, m_pTime = -1, m_surfaceDimensions = -1, m_surfaceTexelSize = -1, m_camOffset = -1,
            m_preMultiplyAlpha = -1;
    std::vector<int32_t> m_paramHandles, m_dimensionsHandles, m_texelSizeHandles;
    vxMatrix m_savedWorld{}, m_savedView{}, m_savedProjection{};
};

void F_FilterHost_cleanup(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FilterHost_step(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FilterHost_layer_begin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FilterHost_layer_end(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FilterHost_room_start(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FilterHost_room_end(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FilterHost_dispose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
