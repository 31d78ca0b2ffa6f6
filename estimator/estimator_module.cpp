// Anchor so the library exists before its first real source file.
namespace trelvane {
int estimatorModuleAnchor = 0;
}
