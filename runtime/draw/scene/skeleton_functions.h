#pragma once
// The skeleton built-ins (registered with the graphics built-ins).
#include <cstdint>

class CInstance;
class CSprite;
class CSkeletonInstance;
struct RValue;

// A custom attachment from frame `frame` of a bitmap sprite on its texture
// page (offsets lose the frame's crop offsets); a sprite without frames on
// texture pages gives the release-console error and nothing.
void Skeleton_CreateAttachmentFromSprite(CSkeletonInstance* skeleton, const char* name, CSprite* sprite, int frame,
                                         float x, float y, float xscale, float yscale, float rotation, uint32_t colour,
                                         float alpha, bool replace);

#define KV_SKELETON_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
KV_SKELETON_BUILTIN(F_SkeletonSetAnimation);
KV_SKELETON_BUILTIN(F_SkeletonGetAnimation);
KV_SKELETON_BUILTIN(F_SkeletonSetAnimationExt);
KV_SKELETON_BUILTIN(F_SkeletonAnimationMix);
KV_SKELETON_BUILTIN(F_SkeletonClearAnimation);
KV_SKELETON_BUILTIN(F_SkeletonGetDuration);
KV_SKELETON_BUILTIN(F_SkeletonGetFrames);
KV_SKELETON_BUILTIN(F_SkeletonAnimationGetFrame);
KV_SKELETON_BUILTIN(F_SkeletonAnimationSetFrame);
KV_SKELETON_BUILTIN(F_SkeletonAnimationGetPosition);
KV_SKELETON_BUILTIN(F_SkeletonAnimationSetPosition);
KV_SKELETON_BUILTIN(F_SkeletonAnimationIsLooping);
KV_SKELETON_BUILTIN(F_SkeletonAnimationIsFinished);
KV_SKELETON_BUILTIN(F_SkeletonAnimationGetEventFrames);
KV_SKELETON_BUILTIN(F_SkeletonSetSkin);
KV_SKELETON_BUILTIN(F_SkeletonGetSkin);
KV_SKELETON_BUILTIN(F_SkeletonCreateSkinFromSkins);
KV_SKELETON_BUILTIN(F_SkeletonSetAttachment);
KV_SKELETON_BUILTIN(F_SkeletonGetAttachment);
KV_SKELETON_BUILTIN(F_SkeletonCreateAttachment);
KV_SKELETON_BUILTIN(F_SkeletonCreateAttachmentCol);
KV_SKELETON_BUILTIN(F_SkeletonReplaceAttachment);
KV_SKELETON_BUILTIN(F_SkeletonReplaceAttachmentCol);
KV_SKELETON_BUILTIN(F_SkeletonDestroyAttachment);
KV_SKELETON_BUILTIN(F_SkeletonAttachmentExists);
KV_SKELETON_BUILTIN(F_SkeletonSetDrawCollision);
KV_SKELETON_BUILTIN(F_SkeletonGetBoneData);
KV_SKELETON_BUILTIN(F_SkeletonSetBoneData);
KV_SKELETON_BUILTIN(F_SkeletonGetBoneState);
KV_SKELETON_BUILTIN(F_SkeletonSetBoneState);
KV_SKELETON_BUILTIN(F_SkeletonSlotColourSet);
KV_SKELETON_BUILTIN(F_SkeletonSlotColourGet);
KV_SKELETON_BUILTIN(F_SkeletonSlotAlphaGet);
KV_SKELETON_BUILTIN(F_SkeletonSlotDataInstance);
KV_SKELETON_BUILTIN(F_SkeletonGetMinmax);
KV_SKELETON_BUILTIN(F_SkeletonGetNumBounds);
KV_SKELETON_BUILTIN(F_SkeletonGetBounds);
KV_SKELETON_BUILTIN(F_SkeletonFindSlot);
KV_SKELETON_BUILTIN(F_SkeletonAnimationList);
KV_SKELETON_BUILTIN(F_SkeletonSkinList);
KV_SKELETON_BUILTIN(F_SkeletonBoneList);
KV_SKELETON_BUILTIN(F_SkeletonSlotList);
KV_SKELETON_BUILTIN(F_SkeletonSlotData);
KV_SKELETON_BUILTIN(F_SkeletonDraw);
KV_SKELETON_BUILTIN(F_SkeletonDrawTime);
KV_SKELETON_BUILTIN(F_SkeletonDrawInstance);
KV_SKELETON_BUILTIN(F_SkeletonDrawCollision);
KV_SKELETON_BUILTIN(F_DrawEnableSkeletonBlendmodes);
KV_SKELETON_BUILTIN(F_DrawGetEnableSkeletonBlendmodes);
KV_SKELETON_BUILTIN(F_DrawEnableSkeletonBlendOverride);
KV_SKELETON_BUILTIN(F_DrawGetEnableSkeletonBlendOverride);
#undef KV_SKELETON_BUILTIN
