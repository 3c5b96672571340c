// Libraries loaded when first called instead of at program start.
//
// The call and media stack (GStreamer, WebRTC, ICE), the event sounds and
// the QR encoder bring some forty shared libraries with them; mapping and
// relocating them at every start costs more than all of the first screen's
// own work, for features that most starts never touch. Their functions are
// therefore defined here: each is a jump through a slot that first points at
// a binder, which loads the library, looks the function up and stores it in
// the slot, so later calls jump straight to it. Arguments pass through
// untouched (variadic functions included), as the binder saves and restores
// every argument register.
//
// A function missing from the table below is a link error (an undefined
// reference), never a wrong call: add it to its library's list. A library or
// function that cannot be loaded at run time ends the program with a message
// naming it, as the dynamic loader would have at start.
//
// Only on x86-64 Linux; elsewhere the libraries are linked as usual (see
// src/CMakeLists.txt) and this file is empty.

#if defined(TOVI_DEFERRED_LINK) && defined(__x86_64__) && defined(__linux__)

#include <dlfcn.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// The libraries, numbered for the records below.
#define TOVI_LIB_gstreamer 0
#define TOVI_LIB_gstsdp 1
#define TOVI_LIB_gstwebrtc 2
#define TOVI_LIB_nice 3
#define TOVI_LIB_gobject 4
#define TOVI_LIB_canberra 5
#define TOVI_LIB_qrencode 6
constexpr int kLibraries = 7;

const char *const kSonames[kLibraries] = {
    "libgstreamer-1.0.so.0", "libgstsdp-1.0.so.0", "libgstwebrtc-1.0.so.0", "libnice.so.10",
    "libgobject-2.0.so.0",   "libcanberra.so.0",   "libqrencode.so.4",
};

// Laid out by the assembly below: one per function.
struct Record {
    std::atomic<void *> *slot;
    const char *name;
    long library;
};

}  // namespace

// Called by the common binder with the record of the function being called;
// returns the function's address, stored in its slot for the next calls.
extern "C" __attribute__((visibility("hidden"), used)) void *tovi_deferred_bind(
    const Record *record) {
    static std::mutex lock;
    static void *handles[kLibraries] = {};
    const std::lock_guard<std::mutex> guard(lock);
    void *&handle = handles[record->library];
    if (!handle) {
        handle = dlopen(kSonames[record->library], RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            std::fprintf(stderr, "tovi: cannot load %s: %s\n", kSonames[record->library],
                         dlerror());
            std::abort();
        }
    }
    void *address = dlsym(handle, record->name);
    if (!address) {
        std::fprintf(stderr, "tovi: %s has no %s\n", kSonames[record->library], record->name);
        std::abort();
    }
    record->slot->store(address, std::memory_order_release);
    return address;
}

// The common binder. Entered by a jump from a function's first stub with its
// record in %r11 and the caller's arguments in place; at entry %rsp is 8 off
// a 16-byte boundary (the caller's return address). Saves the integer
// argument registers, %rax (the vector count of a variadic call) and
// %xmm0-7, binds, restores them and jumps to the function.
asm(R"(
    .text
    .p2align 4
    .type tovi_deferred_enter, @function
tovi_deferred_enter:
    pushq %rbp
    movq %rsp, %rbp
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    pushq %r10
    subq $128, %rsp
    movdqa %xmm0, 0(%rsp)
    movdqa %xmm1, 16(%rsp)
    movdqa %xmm2, 32(%rsp)
    movdqa %xmm3, 48(%rsp)
    movdqa %xmm4, 64(%rsp)
    movdqa %xmm5, 80(%rsp)
    movdqa %xmm6, 96(%rsp)
    movdqa %xmm7, 112(%rsp)
    movq %r11, %rdi
    call tovi_deferred_bind
    movq %rax, %r11
    movdqa 0(%rsp), %xmm0
    movdqa 16(%rsp), %xmm1
    movdqa 32(%rsp), %xmm2
    movdqa 48(%rsp), %xmm3
    movdqa 64(%rsp), %xmm4
    movdqa 80(%rsp), %xmm5
    movdqa 96(%rsp), %xmm6
    movdqa 112(%rsp), %xmm7
    addq $128, %rsp
    popq %r10
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    popq %rbp
    jmpq *%r11
    .size tovi_deferred_enter, .-tovi_deferred_enter
)");

// One function: its entry (a jump through its slot), the first stub the slot
// points at, the slot and the record.
#define TOVI_STR2(x) #x
#define TOVI_STR(x) TOVI_STR2(x)
#define TOVI_DEFER(lib, fn) \
    asm(".pushsection .text\n"                               \
        ".globl " #fn "\n"                                   \
        ".hidden " #fn "\n"                                  \
        ".type " #fn ", @function\n"                         \
        ".p2align 4\n" #fn ":\n"                             \
        "    jmpq *tovi_deferred_slot_" #fn "(%rip)\n"       \
        "tovi_deferred_stub_" #fn ":\n"                      \
        "    leaq tovi_deferred_record_" #fn "(%rip), %r11\n" \
        "    jmp tovi_deferred_enter\n"                      \
        ".size " #fn ", .-" #fn "\n"                         \
        ".popsection\n"                                      \
        ".pushsection .data\n"                               \
        ".p2align 3\n"                                       \
        "tovi_deferred_slot_" #fn ":\n"                      \
        "    .quad tovi_deferred_stub_" #fn "\n"             \
        "tovi_deferred_record_" #fn ":\n"                    \
        "    .quad tovi_deferred_slot_" #fn "\n"             \
        "    .quad tovi_deferred_name_" #fn "\n"             \
        "    .quad " TOVI_STR(TOVI_LIB_##lib) "\n"           \
        "tovi_deferred_name_" #fn ":\n"                      \
        "    .asciz \"" #fn "\"\n"                           \
        ".popsection\n");

TOVI_DEFER(gstreamer, gst_bin_add)
TOVI_DEFER(gstreamer, gst_bin_add_many)
TOVI_DEFER(gstreamer, gst_bin_get_by_name)
TOVI_DEFER(gstreamer, gst_bin_get_type)
TOVI_DEFER(gstreamer, gst_buffer_get_size)
TOVI_DEFER(gstreamer, gst_buffer_list_calculate_size)
TOVI_DEFER(gstreamer, gst_buffer_list_length)
TOVI_DEFER(gstreamer, gst_buffer_map)
TOVI_DEFER(gstreamer, gst_buffer_unmap)
TOVI_DEFER(gstreamer, gst_bus_pop)
TOVI_DEFER(gstreamer, gst_bus_pop_filtered)
TOVI_DEFER(gstreamer, gst_bus_set_sync_handler)
TOVI_DEFER(gstreamer, gst_caps_from_string)
TOVI_DEFER(gstreamer, gst_caps_get_structure)
TOVI_DEFER(gstreamer, gst_caps_is_empty)
TOVI_DEFER(gstreamer, gst_caps_new_simple)
TOVI_DEFER(gstreamer, gst_element_factory_find)
TOVI_DEFER(gstreamer, gst_element_factory_make)
TOVI_DEFER(gstreamer, gst_element_get_bus)
TOVI_DEFER(gstreamer, gst_element_get_static_pad)
TOVI_DEFER(gstreamer, gst_element_link_many)
TOVI_DEFER(gstreamer, gst_element_request_pad_simple)
TOVI_DEFER(gstreamer, gst_element_send_event)
TOVI_DEFER(gstreamer, gst_element_set_locked_state)
TOVI_DEFER(gstreamer, gst_element_set_state)
TOVI_DEFER(gstreamer, gst_element_sync_state_with_parent)
TOVI_DEFER(gstreamer, gst_event_new_eos)
TOVI_DEFER(gstreamer, gst_init_check)
TOVI_DEFER(gstreamer, gst_message_get_structure)
TOVI_DEFER(gstreamer, gst_message_parse_error)
TOVI_DEFER(gstreamer, gst_mini_object_unref)
TOVI_DEFER(gstreamer, gst_object_unref)
TOVI_DEFER(gstreamer, gst_pad_add_probe)
TOVI_DEFER(gstreamer, gst_pad_has_current_caps)
TOVI_DEFER(gstreamer, gst_pad_link)
TOVI_DEFER(gstreamer, gst_pad_query_caps)
TOVI_DEFER(gstreamer, gst_parse_launch)
TOVI_DEFER(gstreamer, gst_pipeline_new)
TOVI_DEFER(gstreamer, gst_promise_get_reply)
TOVI_DEFER(gstreamer, gst_promise_new_with_change_func)
TOVI_DEFER(gstreamer, gst_promise_wait)
TOVI_DEFER(gstreamer, gst_structure_get)
TOVI_DEFER(gstreamer, gst_structure_get_string)
TOVI_DEFER(gstreamer, gst_structure_get_value)
TOVI_DEFER(gstreamer, gst_structure_has_field)
TOVI_DEFER(gstreamer, gst_structure_has_name)
TOVI_DEFER(gstreamer, gst_value_list_get_size)
TOVI_DEFER(gstreamer, gst_value_list_get_value)
TOVI_DEFER(gstreamer, gst_value_list_get_type)
TOVI_DEFER(gstsdp, gst_sdp_message_as_text)
TOVI_DEFER(gstsdp, gst_sdp_message_free)
TOVI_DEFER(gstsdp, gst_sdp_message_new_from_text)
TOVI_DEFER(gstwebrtc, gst_webrtc_session_description_free)
TOVI_DEFER(gstwebrtc, gst_webrtc_session_description_get_type)
TOVI_DEFER(gstwebrtc, gst_webrtc_session_description_new)
TOVI_DEFER(nice, nice_address_init)
TOVI_DEFER(nice, nice_address_set_from_string)
TOVI_DEFER(nice, nice_agent_add_local_address)
TOVI_DEFER(nice, nice_agent_get_type)
TOVI_DEFER(gobject, g_error_get_type)
TOVI_DEFER(gobject, g_object_get)
TOVI_DEFER(gobject, g_object_set)
TOVI_DEFER(gobject, g_object_unref)
TOVI_DEFER(gobject, g_signal_connect_data)
TOVI_DEFER(gobject, g_signal_emit_by_name)
TOVI_DEFER(gobject, g_signal_handler_disconnect)
TOVI_DEFER(gobject, g_type_check_instance_cast)
TOVI_DEFER(gobject, g_type_check_value_holds)
TOVI_DEFER(gobject, g_type_name)
TOVI_DEFER(gobject, g_value_get_boxed)
TOVI_DEFER(gobject, g_value_get_double)
TOVI_DEFER(canberra, ca_context_change_props)
TOVI_DEFER(canberra, ca_context_create)
TOVI_DEFER(canberra, ca_context_destroy)
TOVI_DEFER(canberra, ca_context_open)
TOVI_DEFER(canberra, ca_context_play)
TOVI_DEFER(qrencode, QRcode_encodeData)
TOVI_DEFER(qrencode, QRcode_free)

#endif
