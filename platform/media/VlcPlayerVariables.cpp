#include "platform/media/VlcPlayerVariables.h"

#include <vlc/libvlc_version.h>
#include <vlc/vlc.h>

#include <dlfcn.h>

// The object layout and the core functions below are those of libVLC 3.
static_assert(LIBVLC_VERSION_MAJOR == 3, "libVLC 3 is needed");

namespace vorn::media {

namespace {

// libVLC 3's variable value and object list, as its core passes them.
union CoreValue {
    std::int64_t integer;
    bool boolean;
    float number;
    char* text;
    void* address;
    void* list;
    struct {
        std::int32_t x, y;
    } coords;
};
struct CoreList {
    int type;
    int count;
    CoreValue* values;
};

constexpr int integerType = 0x0030;
constexpr int addressType = 0x0070;
constexpr int typeMask = 0x00f0;

struct Core {
    int (*create)(void*, const char*, int) = nullptr;
    int (*setChecked)(void*, const char*, int, CoreValue) = nullptr;
    int (*type)(void*, const char*) = nullptr;
    CoreList* (*children)(void*) = nullptr;
    void (*release)(CoreList*) = nullptr;
};

template <typename F> void lookUp(F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

const Core* core() {
    static const Core found = [] {
        Core c;
        lookUp(c.create, "var_Create");
        lookUp(c.setChecked, "var_SetChecked");
        lookUp(c.type, "var_Type");
        lookUp(c.children, "vlc_list_children");
        lookUp(c.release, "vlc_list_release");
        return c;
    }();
    const bool complete = found.create && found.setChecked && found.type && found.children && found.release;
    return complete ? &found : nullptr;
}

// A libVLC 3 player is a core object: the player keeps its video callbacks in an address variable.
bool isPlayerObject(const Core& c, libvlc_media_player_t* player) {
    return player && (c.type(player, "vmem-lock") & typeMask) == addressType;
}

} // namespace

bool VlcPlayerVariables::set(libvlc_media_player_t* player, const char* name, std::int64_t value) {
    const Core* c = core();
    if (!c || !isPlayerObject(*c, player)) return false;
    if (c->create(player, name, integerType) != 0) return false;
    CoreValue v{};
    v.integer = value;
    return c->setChecked(player, name, integerType, v) == 0;
}

bool VlcPlayerVariables::setEverywhere(libvlc_media_player_t* player, const char* name, std::int64_t value) {
    if (!set(player, name, value)) return false;
    const Core* c = core();
    CoreList* list = c->children(player);
    if (!list) return true;
    for (int i = 0; i < list->count; ++i) {
        void* child = list->values[i].address;
        if (!child || (c->type(child, name) & typeMask) != integerType) continue;
        CoreValue v{};
        v.integer = value;
        c->setChecked(child, name, integerType, v);
    }
    c->release(list);
    return true;
}

} // namespace vorn::media
