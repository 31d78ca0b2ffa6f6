/* The tree of the built-in word lists, built by make_word_trie at compile time. Read in place:
   its pages come from the program's file as walks reach them. */
    .section .rodata.trelvane_builtin_word_trie,"a"
    .balign 64
    .globl trelvane_builtin_word_trie
    .hidden trelvane_builtin_word_trie
    .type trelvane_builtin_word_trie, @object
trelvane_builtin_word_trie:
    .incbin "builtin_word_trie.bin"
    .globl trelvane_builtin_word_trie_end
    .hidden trelvane_builtin_word_trie_end
trelvane_builtin_word_trie_end:
    .section .note.GNU-stack,"",@progbits
