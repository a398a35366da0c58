#pragma once
// The physics built-ins (physics_world_create .. physics_debug), registered
// in their order; the joint and particle rows answer undefined.
void InitPhysicsFunctions();
