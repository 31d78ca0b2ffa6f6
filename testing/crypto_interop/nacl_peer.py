#!/usr/bin/env python3
"""Independent peer for the cryptography interoperability test.

Opens texts, sealed boxes and signed messages made by the engine, and makes texts for the engine
to open, with PyNaCl (libsodium) and the standard library only.

Usage: nacl_peer.py open|make, with a JSON request on stdin; the JSON answer goes to stdout.
"""
import base64
import hashlib
import hmac
import json
import sys

import nacl.public
import nacl.pwhash
import nacl.secret
import nacl.signing
import nacl.utils


def b64(data):
    return base64.b64encode(data).decode("ascii")


def unb64(text):
    return base64.b64decode(text, validate=True)


def auth(key, message):
    # crypto_auth is HMAC-SHA-512 truncated to 32 bytes.
    return hmac.new(key, message, hashlib.sha512).digest()[:32]


def derive(algorithm, password, salt, ops, memory):
    kdf = nacl.pwhash.argon2i.kdf if algorithm == "argon2i13" else nacl.pwhash.argon2id.kdf
    return kdf(64, password.encode("utf-8"), salt, opslimit=ops, memlimit=memory)


def open_secret_key_text(text, key):
    fields = text.split("-")
    if fields[0] != "formatK002" or len(fields) != 3:
        raise ValueError("not a formatK002 text")
    nonce = unb64(fields[1])
    if len(nonce) != 24:
        raise ValueError("nonce of %d bytes" % len(nonce))
    return nacl.secret.SecretBox(key).decrypt(unb64(fields[2]), nonce).decode("utf-8")


def open_password_text(text, password):
    fields = text.split("-")
    if len(fields) != 9:
        raise ValueError("a password text has nine fields")
    tag, algorithm, ops, memory, salt, challenge, response, nonce, box = fields
    keys = derive(algorithm, password, unb64(salt), int(ops), int(memory))
    plain = nacl.secret.SecretBox(keys[:32]).decrypt(unb64(box), unb64(nonce)).decode("utf-8")
    answer = {"plain": plain, "head": [tag, algorithm, ops, memory], "saltBytes": len(unb64(salt))}
    if challenge:
        key = keys[32:] if tag == "formatP003" else keys[:32]
        answer["challengeBytes"] = len(unb64(challenge))
        answer["responseMatches"] = hmac.compare_digest(auth(key, unb64(challenge)),
                                                        unb64(response))
    return answer


def make_password_text(tag, algorithm, ops, memory, text, password, with_challenge):
    salt = nacl.utils.random(16)
    keys = derive(algorithm, password, salt, ops, memory)
    nonce = nacl.utils.random(24)
    box = nacl.secret.SecretBox(keys[:32]).encrypt(text.encode("utf-8"), nonce).ciphertext
    challenge = response = ""
    if with_challenge:
        raw = nacl.utils.random(16)
        key = keys[32:] if tag == "formatP003" else keys[:32]
        challenge, response = b64(raw), b64(auth(key, raw))
    return "-".join([tag, algorithm, str(ops), str(memory), b64(salt), challenge, response,
                     b64(nonce), b64(box)])


def open_all(request):
    key = unb64(request["secretKey"])
    recipient = nacl.public.PrivateKey(unb64(request["recipientPrivateKey"]))
    if b64(bytes(recipient.public_key)) != request["recipientPublicKey"]:
        raise ValueError("the engine's key pair does not match")
    verify_key = nacl.signing.VerifyKey(unb64(request["signingPublicKey"]))
    return {
        "secretKeyTexts": [open_secret_key_text(t, key) for t in request["secretKeyTexts"]],
        "passwordTexts": [open_password_text(t, request["password"])
                          for t in request["passwordTexts"]],
        "sealedBoxes": [nacl.public.SealedBox(recipient).decrypt(unb64(box)).decode("utf-8")
                        for box in request["sealedBoxes"]],
        "signedMessages": [b64(verify_key.verify(unb64(signed)))
                           for signed in request["signedMessages"]],
    }


def make_all(request):
    key = unb64(request["secretKey"])
    password = request["password"]
    texts = request["texts"]
    interactive = (nacl.pwhash.argon2id.OPSLIMIT_INTERACTIVE,
                   nacl.pwhash.argon2id.MEMLIMIT_INTERACTIVE)
    engine = nacl.public.PublicKey(unb64(request["recipientPublicKey"]))
    own = nacl.public.PrivateKey.generate()
    signer = nacl.signing.SigningKey.generate()
    message = unb64(request["messageToSign"])
    return {
        "secretKeyTexts": ["formatK002-%s-%s" % (b64(m.nonce), b64(m.ciphertext))
                           for m in (nacl.secret.SecretBox(key).encrypt(t.encode("utf-8"))
                                     for t in texts)],
        "passwordTexts": [
            make_password_text("formatP003", "argon2id13", *interactive, texts[0], password, True),
            make_password_text("formatP003", "argon2id13", 3, 1 << 24, texts[1], password, False),
            # Argon2i needs at least three passes.
            make_password_text("formatP003", "argon2i13", 3, 1 << 25, texts[2], password, True),
            make_password_text("formatP002", "argon2id13", *interactive, texts[3], password, True),
        ],
        "sealedForEngine": [b64(nacl.public.SealedBox(engine).encrypt(t.encode("utf-8")))
                            for t in texts],
        "ownKeyPair": {"public": b64(bytes(own.public_key)), "private": b64(bytes(own))},
        "sealedForOwnKey": b64(nacl.public.SealedBox(own.public_key).encrypt(
            texts[-1].encode("utf-8"))),
        # libsodium's 64-byte secret key: the seed followed by the public key.
        "signingSecretKey": b64(bytes(signer) + bytes(signer.verify_key)),
        "signedMessage": b64(bytes(signer.sign(message))),
    }


def main():
    mode = sys.argv[1]
    request = json.loads(sys.stdin.buffer.read().decode("utf-8"))
    answer = open_all(request) if mode == "open" else make_all(request)
    sys.stdout.write(json.dumps(answer))


if __name__ == "__main__":
    main()
