// Debug drawing of the physics world (the library's own drawing through the
// world's renderer) and of one body (its shapes in the current draw colour).
#include <cmath>

#include "runtime/gfx/primitives.h"
#include "runtime/physics/physics_world.h"

namespace {

// Keeps the draw colour (and its alpha) the script set.
class KeepColour {
public:
    // Must be made before the first colour change of a drawing method; leaving the scope then
    // restores the colour on every path.
    KeepColour() : m_colour(GR_Draw_Get_Color()) {}
    ~KeepColour() { VXKVL_draw_set_colour(m_colour); }

private:
    uint32_t m_colour;
};

// Maps 0..1 to 0..255 in 256 equal steps: 0.5 gives 128, and 1.0 gives 256, which is cut to 255.
// Values below 0 become 0.
uint32_t Byte(float component) {
    const float v = std::floor(component * 256.0f);
    return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v);
}

}  // namespace

// Red sits in the lowest byte, so (1, 0.5, 0) becomes 0x0080FF.
uint32_t CPhysicsDebugRender::TranslateColour(const b2Color& c) { return Byte(c.r) | Byte(c.g) << 8 | Byte(c.b) << 16; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    if (count <= 0) return;
    KeepColour keep;
    VXKVL_draw_set_colour(TranslateColour(colour));
    // The library hands over metres. Dividing by the scale gives room coordinates, so a scale of
    // 0.1 makes 1 metre 10 pixels. The other methods of this renderer do the same.
    const float k = 1.0f / m_pWorld->Scale();
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2 a = v[i], b = v[(i + 1) % count];
        GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
    if (count < 3) return;
    KeepColour keep;
    VXKVL_draw_set_colour(TranslateColour(colour));
    const float k = 1.0f / m_pWorld->Scale();
    // A fan of count - 2 triangles from v[0], so 5 points make 3. This fills the shape exactly
    // because the library's polygons are convex.
    for (int32 i = 2; i < count; ++i)
        GR_Draw_Triangle(v[0].x * k, v[0].y * k, v[i - 1].x * k, v[i - 1].y * k, v[i].x * k, v[i].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
    KeepColour keep;
    VXKVL_draw_set_colour(TranslateColour(colour));
    const float k = 1.0f / m_pWorld->Scale();
    // The ellipse is given by the corners of its bounding box. The last argument asks for an
    // outline; DrawSolidCircle passes false to fill it.
    GR_Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, true);
}

// The axis is not used, so a solid circle does not show how far its body has turned.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
    KeepColour keep;
    VXKVL_draw_set_colour(TranslateColour(colour));
    const float k = 1.0f / m_pWorld->Scale();
    GR_Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    KeepColour keep;
    VXKVL_draw_set_colour(TranslateColour(colour));
    const float k = 1.0f / m_pWorld->Scale();
    GR_Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    KeepColour keep;
    // The axes are 0.4 metres long and scale with the world: x in red, y in blue.
    const float k = 1.0f / m_pWorld->Scale(), len = 0.4f;
    const b2Vec2 p = xf.p, ax = xf.q.GetXAxis(), ay = xf.q.GetYAxis();
    VXKVL_draw_set_colour(0x0000FF);
    GR_Draw_Line(p.x * k, p.y * k, (p.x + len * ax.x) * k, (p.y + len * ax.y) * k);
    VXKVL_draw_set_colour(0xFF0000);
    GR_Draw_Line(p.x * k, p.y * k, (p.x + len * ay.x) * k, (p.y + len * ay.y) * k);
}

// A small filled square of `size` pixels about the point.
void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
    KeepColour keep;
    VXKVL_draw_set_colour(TranslateColour(colour));
    // h is applied after scaling, so the square keeps its size on screen whatever the world's
    // scale.
    const float k = 1.0f / m_pWorld->Scale(), h = 0.5f * size;
    VXKVL_draw_rectangle(p.x * k - h, p.y * k - h, p.x * k + h, p.y * k + h, false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const SParticleColour* colours,
                                        int32 count) {
    // `centres` and `colours` run in parallel and need `count` entries each. One KeepColour serves
    // the whole loop.
    if (count <= 0) return;
    KeepColour keep;
    const float k = 1.0f / m_pWorld->Scale();
    for (int32 i = 0; i < count; ++i) {
        const SParticleColour c = colours[i];
        const uint32_t colour = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
        // The alpha byte is masked off again, so particles differ here only in their red, green
        // and blue.
        VXKVL_draw_set_colour(colour & 0xFFFFFF);
        const b2Vec2 p = centres[i];
        GR_Draw_Ellipse((p.x - radius) * k, (p.y - radius) * k, (p.x + radius) * k, (p.y + radius) * k, true);
    }
}

void CPhysicsWorld::DebugRender(uint32_t f) {
    // Maps the caller's bits to the library's draw flags: 1 and 2 stay, 4 becomes 16 (centres of
    // mass), 8 becomes 4 (boxes) and 64 becomes 8 (pairs). For example 77 = 64 + 8 + 4 + 1 gives
    // 29.
    const uint32_t flags = (f & 3) | ((f & 4) << 2) | ((f >> 1) & 4) | ((f >> 3) & 8);
    m_pDebugRender->SetFlags(flags);
    m_pWorld->DebugDraw();
    // Cleared again, so the renderer has nothing switched on outside this call.
    m_pDebugRender->SetFlags(0);
}

// `factor` turns metres into drawing units. Polygons and circles are drawn, edges and chains are
// passed over. A polygon split by BuildShapes shows the inner lines between its pieces.
void CPhysicsObject::DebugRender(float factor) const {
    if (!m_pBody) return;
    const b2Transform& xf = m_pBody->GetTransform();
    for (const b2Fixture* f = m_pBody->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_polygon) {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            for (int32 i = 0; i < poly->m_count; ++i) {
                const b2Vec2 a = b2Mul(xf, poly->m_vertices[i]),
                             b = b2Mul(xf, poly->m_vertices[(i + 1) % poly->m_count]);
                GR_Draw_Line(a.x * factor, a.y * factor, b.x * factor, b.y * factor);
            }
        } else if (shape->GetType() == b2Shape::e_circle) {
            const auto* circle = static_cast<const b2CircleShape*>(shape);
            const b2Vec2 c = b2Mul(xf, circle->m_p);
            const float r = circle->m_radius;
            GR_Draw_Ellipse((c.x - r) * factor, (c.y - r) * factor, (c.x + r) * factor, (c.y + r) * factor, true);
        }
    }
    // A joint is in the lists of both its bodies, so drawing both bodies draws it twice.
    for (const b2JointEdge* e = m_pBody->GetJointList(); e; e = e->next) {
        b2Joint* j = e->joint;
        const b2Vec2 a = j->GetAnchorA(), b = j->GetAnchorB();
        switch (j->GetType()) {
        case e_revoluteJoint: {
            const float x = a.x * factor, y = a.y * factor;
            // The arms of the cross are added after scaling, so it keeps its size.
            GR_Draw_Line(x - 2, y - 2, x + 2, y + 2);
            GR_Draw_Line(x - 2, y + 2, x + 2, y - 2);
            break;
        }
        case e_prismaticJoint: {
            const b2Vec2 p = m_pBody->GetPosition();
            GR_Draw_Line(a.x * factor, a.y * factor, p.x * factor, p.y * factor);
            break;
        }
        case e_distanceJoint:
            // A rope is a distance joint to the library, and is not drawn.
            if (const CPhysicsJoint* record = CPhysicsJointFactory::FindJoint(j);
                record && record->m_kind == kJointRope)
                break;
            // Also reached when the factory knows no record for the joint.
            GR_Draw_Line(a.x * factor, a.y * factor, b.x * factor, b.y * factor);
            break;
        case e_pulleyJoint: {
            const auto* pulley = static_cast<b2PulleyJoint*>(j);
            const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
            // Each body draws the rope on its own side, from its anchor to the matching ground
            // anchor; the line between the ground anchors comes with either body.
            if (j->GetBodyA() == m_pBody)
                GR_Draw_Line(a.x * factor, a.y * factor, ga.x * factor, ga.y * factor);
            else
                GR_Draw_Line(b.x * factor, b.y * factor, gb.x * factor, gb.y * factor);
            GR_Draw_Line(ga.x * factor, ga.y * factor, gb.x * factor, gb.y * factor);
            break;
        }
        default:
            break;
        }
    }
}
