#include "lut/formats/formatters/LUTFormatterICCProfile.h"

#include <cstdlib>
#include <limits>
#include <memory>

#include <lcms2.h>
#include <lcms2_plugin.h>

#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kReaderError = "ICCReaderError";
constexpr const char* kUnreadable = "ICC Profile couldn't be read.";

[[noreturn]] void raiseUnreadable() {
    raise(kReaderError, kUnreadable);
}

// --- a private lcms2 context --------------------------------------------------
// Each read works in a context of its own: its error handler and allocator
// are set there, so other users of lcms2 in the process (picture I/O) keep
// the library's global behaviour.

// The largest single block lcms2 may allocate while reading a profile. The
// tables of a profile are stored in the file: a real one never needs much
// more memory than its own length (8-bit tables widen to 16 bits), beyond a
// fixed floor for lcms2's own tables. Without a limit, a table header of a
// few bytes that claims 255 grid points and 15 channels makes lcms2 allocate
// and clear half a gigabyte before it finds the file ends.
struct AllocationLimit {
    size_t bytes;
};

constexpr size_t kAllocationFloor = size_t{16} << 20;
constexpr size_t kAllocationsPerProfileByte = 4;

bool allowed(cmsContext context, size_t size) {
    // The context's own block is allocated before the limit is reachable.
    const auto* limit = static_cast<const AllocationLimit*>(cmsGetContextUserData(context));
    return !limit || size <= limit->bytes;
}

void* limitedMalloc(cmsContext context, cmsUInt32Number size) {
    return allowed(context, size) ? std::malloc(size) : nullptr;
}

void* limitedRealloc(cmsContext context, void* block, cmsUInt32Number size) {
    return allowed(context, size) ? std::realloc(block, size) : nullptr;
}

void plainFree(cmsContext, void* block) {
    std::free(block);
}

// lcms2 reports what it refuses through the error handler; the reader says
// only that the profile couldn't be read, and standard error stays quiet.
void ignoreError(cmsContext, cmsUInt32Number, const char*) {}

cmsPluginMemHandler makeLimitedMemory() {
    cmsPluginMemHandler plugin{};
    plugin.base.Magic = cmsPluginMagicNumber;
    plugin.base.ExpectedVersion = 2000;
    plugin.base.Type = cmsPluginMemHandlerSig;
    plugin.MallocPtr = limitedMalloc;
    plugin.FreePtr = plainFree;
    plugin.ReallocPtr = limitedRealloc;
    return plugin;
}

struct ContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileCloser {
    void operator()(cmsHPROFILE profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(cmsHTRANSFORM transform) const { cmsDeleteTransform(transform); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// `limit` must outlive the context.
Context quietContext(const AllocationLimit& limit) {
    // Read by lcms2 only while the context is made; never changed.
    static cmsPluginMemHandler limitedMemory = makeLimitedMemory();
    Context context(cmsCreateContext(&limitedMemory, const_cast<AllocationLimit*>(&limit)));
    if (!context) raiseUnreadable();
    cmsSetLogErrorHandlerTHR(context.get(), ignoreError);
    return context;
}

// --- the conversion -------------------------------------------------------------

// Three-component colour spaces only; cmsChannelsOfColorSpace knows every
// signature of the ICC's list and answers -1 for any other.
Profile openProfile(cmsContext context, const Bytes& data) {
    if (data.empty() || data.size() > std::numeric_limits<cmsUInt32Number>::max()) raiseUnreadable();
    Profile profile(
        cmsOpenProfileFromMemTHR(context, data.data(), static_cast<cmsUInt32Number>(data.size())));
    if (!profile || cmsChannelsOfColorSpace(cmsGetColorSpace(profile.get())) != 3) raiseUnreadable();
    return profile;
}

// Components in the units lcms2 gives in floating point: L*a*b* as they are
// (L* 0 to 100), XYZ with the white's Y at 1, every other space (RGB, CMY,
// YCbCr ...) its device encoding from 0 to 1.
cmsUInt32Number componentFormatOf(cmsColorSpaceSignature space) {
    switch (space) {
    case cmsSigLabData:
        return TYPE_Lab_DBL;
    case cmsSigXYZData:
        return TYPE_XYZ_DBL;
    default:
        return FLOAT_SH(1) | CHANNELS_SH(3) | BYTES_SH(0);
    }
}

// Device RGB is lcms2's built-in sRGB. Relative colorimetric maps the one
// white onto the other and keeps every colour inside both gamuts where it
// is; the perceptual tables of a profile, where it has them, compress the
// gamut in a way of its maker's choosing, and absolute colorimetric would
// tint the whole cube by the difference of the whites. Doubles throughout,
// so nothing passes through 8 or 16 bits; without a cache a transform holds
// no state that changes, so threads may share it.
Transform transformIntoProfile(cmsContext context, cmsHPROFILE profile) {
    const Profile deviceRGB(cmsCreate_sRGBProfileTHR(context));
    if (!deviceRGB) raiseUnreadable();
    Transform transform(cmsCreateTransformTHR(context, deviceRGB.get(), TYPE_RGB_DBL, profile,
                                              componentFormatOf(cmsGetColorSpace(profile)),
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!transform) raiseUnreadable();
    return transform;
}

} // namespace

const LUTFormatterICCProfile& LUTFormatterICCProfile::shared() {
    static const LUTFormatterICCProfile formatter;
    return formatter;
}

LUTPtr LUTFormatterICCProfile::LUTFromData(const Bytes& data) const {
    const AllocationLimit limit{kAllocationFloor + kAllocationsPerProfileByte * data.size()};
    const Context context = quietContext(limit);
    const Profile profile = openProfile(context.get(), data);
    const Transform transform = transformIntoProfile(context.get(), profile.get());

    auto cube = LUT3D::LUTIdentityOfSize(kCubeSize, 0.0, 1.0);
    cube->LUTLoopWithBlock([&cube, &transform](size_t r, size_t g, size_t b) {
        const LUTColor device = cube->identityColorAtR(double(r), double(g), double(b));
        const double rgb[3] = {device.red(), device.green(), device.blue()};
        double components[3] = {};
        cmsDoTransform(transform.get(), rgb, components, 1);
        cube->setColor(LUTColor(components[0], components[1], components[2]), r, g, b);
    });
    cube->setPassthroughFileOptions(defaultOptions());
    return cube;
}

} // namespace tintwell
