// The table of GDI objects and what is the same for every kind: memory device contexts, selecting
// objects into device contexts and deleting objects.
#include "platform/win32/GdiObjects.h"

#include <unordered_map>

namespace vx::win::gdi {
namespace {

struct Table {
    std::unordered_map<uintptr_t, std::unique_ptr<Object>> objects;
    uintptr_t next = 0x00A10000;
    Bitmap stockBitmap;
    Table() {
        stockBitmap.bitCount = 1;
        stockBitmap.width = 1;
        stockBitmap.height = 1;
    }
};

Table& T() {
    static Table table;
    return table;
}

} // namespace

HGDIOBJ Add(std::unique_ptr<Object> object) {
    Table& t = T();
    t.next += 4;
    t.objects[t.next] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(t.next);
}

Object* Find(HGDIOBJ handle) {
    if (handle == StockBitmap())
        return &T().stockBitmap;
    if (handle == StockFont())
        return StockFontObject();
    auto it = T().objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == T().objects.end() ? nullptr : it->second.get();
}

bool Remove(HGDIOBJ handle) { return T().objects.erase(reinterpret_cast<uintptr_t>(handle)) > 0; }

HGDIOBJ StockBitmap() { return reinterpret_cast<HGDIOBJ>(uintptr_t(0x00A00004)); }
HGDIOBJ StockFont() { return reinterpret_cast<HGDIOBJ>(uintptr_t(0x00A00008)); }
bool IsStock(HGDIOBJ handle) { return handle == StockBitmap() || handle == StockFont(); }

int LiveCount() { return int(T().objects.size()); }
int LiveCount(Kind kind) {
    int n = 0;
    for (const auto& [handle, object] : T().objects)
        n += object->kind == kind;
    return n;
}

} // namespace vx::win::gdi

using namespace vx::win;

namespace {

void Deselect(HGDIOBJ handle) {
    if (gdi::IsStock(handle))
        return;
    if (gdi::Object* o = gdi::Find(handle))
        --o->selections;
}

} // namespace

HDC WINAPI CreateCompatibleDC(HDC dc) {
    if (dc && !gdi::FindDc(dc))
        return nullptr;
    auto memory = std::make_unique<gdi::Dc>();
    memory->memory = true;
    memory->bitmap = gdi::StockBitmap();
    return static_cast<HDC>(gdi::Add(std::move(memory)));
}

// Only memory device contexts are deleted; those of windows go back with ReleaseDC. What was
// selected into the context stays alive, no longer selected.
BOOL WINAPI DeleteDC(HDC dc) {
    gdi::Dc* d = gdi::FindDc(dc);
    if (!d || !d->memory)
        return FALSE;
    Deselect(d->bitmap);
    Deselect(d->font);
    gdi::Remove(dc);
    return TRUE;
}

// A bitmap goes into a memory device context only, and into one at a time. Returns what was
// selected before, or null.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ handle) {
    gdi::Dc* d = gdi::FindDc(dc);
    gdi::Object* o = gdi::Find(handle);
    if (!d || !o)
        return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
    case gdi::Kind::Bitmap:
        if (!d->memory)
            return nullptr;
        if (handle == d->bitmap)
            return handle;
        if (o->selections > 0 && !gdi::IsStock(handle))
            return nullptr;
        slot = &d->bitmap;
        break;
    case gdi::Kind::Font:
        slot = &d->font;
        break;
    case gdi::Kind::Dc:
        return nullptr;
    }
    HGDIOBJ previous = *slot;
    if (previous == handle)
        return previous;
    if (!gdi::IsStock(handle))
        ++o->selections;
    Deselect(previous);
    *slot = handle;
    return previous;
}

// Stock objects are never deleted (and the call succeeds); an object selected into a device
// context is not deleted (and the call fails), as documented.
BOOL WINAPI DeleteObject(HGDIOBJ handle) {
    if (gdi::IsStock(handle))
        return TRUE;
    gdi::Object* o = gdi::Find(handle);
    if (!o || o->kind == gdi::Kind::Dc || o->selections > 0)
        return FALSE;
    gdi::Remove(handle);
    return TRUE;
}
