/* A library with a small block of thread-local data, loaded at run time by
 * load_tls_module: the C library gives such a block to each thread that
 * touches it, from malloc. */
struct Block {
    char bytes[48];
};

/* Exported, so that the block is kept and reached through the loader. */
__thread struct Block tls_block;

int touch_block(int value) {
    tls_block.bytes[0] = (char)value;
    tls_block.bytes[sizeof tls_block.bytes - 1] = (char)value;
    return tls_block.bytes[0] + tls_block.bytes[sizeof tls_block.bytes - 1];
}
