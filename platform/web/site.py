#!/usr/bin/env python3
"""Lays out the browser build's static site around shop.js / shop.wasm / shop.data.

  site.py pack --root SRC --pack DIR [--cloud-uri URI] [--time-url URL]
      the game's tables for the preloaded file system (settings carry the web's servers)
  site.py site --root SRC --out DIR --fonts DIR --version V
      index.html, shell.js, assets.js, sw.js, manifest, pictures, sounds, fonts, icons
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def pack(args):
    shutil.rmtree(args.pack, ignore_errors=True)
    os.makedirs(args.pack)
    data = os.path.join(args.root, 'data')
    for name in sorted(os.listdir(data)):
        if name.endswith('.json'):
            shutil.copy(os.path.join(data, name), args.pack)
    if os.path.isdir(os.path.join(data, 'schema')):
        shutil.copytree(os.path.join(data, 'schema'), os.path.join(args.pack, 'schema'))
    # The data check looks every picture name up in /data/art; the page draws the pictures
    # from pictures.json, so the folder holds one empty file per picture, enough for the check.
    os.makedirs(os.path.join(args.pack, 'art'))
    for name in sorted(os.listdir(os.path.join(data, 'art'))):
        if name.endswith(('.svg', '.png')):
            open(os.path.join(args.pack, 'art', name), 'wb').close()
    # A page can reach only servers that answer its origin: none is set unless the build names one,
    # and then the backup lives in the browser's own storage and the device clock is used.
    path = os.path.join(args.pack, 'settings.json')
    with open(path, encoding='utf-8') as f:
        settings = json.load(f)
    settings['cloud']['uri'] = args.cloud_uri
    # Only /save is kept in IndexedDB: the folder store lives there (beside it would be lost at
    # the next load), where the page's store always was.
    settings['cloud']['storeDir'] = '/save/cloudStore'
    settings['time']['url'] = args.time_url
    with open(path, 'w', encoding='utf-8') as f:
        json.dump(settings, f, ensure_ascii=False, indent=1)


def svg_size(path):
    with open(path, encoding='utf-8') as f:
        head = f.read(2000)
    tag = re.search(r'<svg\b[^>]*>', head, re.S)
    t = tag.group(0) if tag else ''
    w = re.search(r'\bwidth="([\d.]+)', t)
    h = re.search(r'\bheight="([\d.]+)', t)
    if w and h:
        return float(w.group(1)), float(h.group(1))
    vb = re.search(r'viewBox="[\d.\-]+[ ,]+[\d.\-]+[ ,]+([\d.]+)[ ,]+([\d.]+)"', t)
    if vb:
        return float(vb.group(1)), float(vb.group(2))
    return 100.0, 100.0


def copy_tree_files(src, dst, ext):
    os.makedirs(dst, exist_ok=True)
    out = []
    for name in sorted(os.listdir(src)):
        if name.endswith(ext):
            shutil.copy(os.path.join(src, name), dst)
            out.append(name)
    return out


def site(args):
    out = args.out
    data = os.path.join(args.root, 'data')
    with open(os.path.join(HERE, 'site', 'page.json'), encoding='utf-8') as f:
        page = json.load(f)
    with open(os.path.join(data, 'texts.json'), encoding='utf-8') as f:
        title = json.load(f)['intro']['title']

    arts = copy_tree_files(os.path.join(data, 'art'), os.path.join(out, 'art'), '.svg')
    sounds = copy_tree_files(os.path.join(data, 'sounds'), os.path.join(out, 'sounds'), '.wav')
    os.makedirs(os.path.join(out, 'fonts'), exist_ok=True)
    fonts = {}
    for key, name in (('regular', 'NanumSquareRoundR.ttf'), ('bold', 'NanumSquareRoundB.ttf')):
        src = os.path.join(args.fonts, name)
        if not os.path.isfile(src):
            sys.exit(f'site.py: missing font {src} (install fonts-nanum)')
        shutil.copy(src, os.path.join(out, 'fonts'))
        fonts[key] = 'fonts/' + name
    os.makedirs(os.path.join(out, 'icons'), exist_ok=True)
    icon_svg = os.path.join(data, 'art', 'app_icon.svg')
    for size in (192, 512):
        subprocess.run(['rsvg-convert', '-w', str(size), '-h', str(size), '-o',
                        os.path.join(out, 'icons', f'icon-{size}.png'), icon_svg], check=True)

    # The pictures travel in one file (one request instead of hundreds, well compressed);
    # art/ keeps them one by one for anyone who wants to look.
    pictures, pack = [], {}
    for name in arts:
        w, h = svg_size(os.path.join(data, 'art', name))
        pictures.append({'name': name[:-4], 'w': w, 'h': h})
        with open(os.path.join(data, 'art', name), encoding='utf-8') as f:
            pack[name[:-4]] = f.read()
    with open(os.path.join(out, 'pictures.json'), 'w', encoding='utf-8') as f:
        json.dump(pack, f, ensure_ascii=False, separators=(',', ':'))
    assets = {'version': args.version, 'pictures': pictures, 'fonts': fonts,
              'sounds': {n[:-4]: 'sounds/' + n for n in sounds}, 'importRefused': page['importRefused']}
    with open(os.path.join(out, 'assets.js'), 'w', encoding='utf-8') as f:
        f.write('window.SHOP_ASSETS = ' + json.dumps(assets, ensure_ascii=False) + ';\n')

    with open(os.path.join(HERE, 'site', 'index.html'), encoding='utf-8') as f:
        html = f.read()
    for key, value in (('TITLE', title), ('LOADING', page['loading']), ('EXPORT', page['export']),
                       ('IMPORT', page['import'])):
        html = html.replace('@' + key + '@', value)
    with open(os.path.join(out, 'index.html'), 'w', encoding='utf-8') as f:
        f.write(html)
    shutil.copy(os.path.join(HERE, 'site', 'shell.js'), out)

    manifest = {
        'name': title, 'short_name': page['shortName'], 'lang': 'ko', 'start_url': './', 'scope': './',
        'display': 'standalone', 'orientation': 'portrait', 'background_color': '#0c0c10',
        'theme_color': '#1f1c24',
        'icons': [{'src': 'icons/icon-192.png', 'sizes': '192x192', 'type': 'image/png'},
                  {'src': 'icons/icon-512.png', 'sizes': '512x512', 'type': 'image/png'},
                  {'src': 'art/app_icon.svg', 'sizes': 'any', 'type': 'image/svg+xml'}],
    }
    with open(os.path.join(out, 'manifest.webmanifest'), 'w', encoding='utf-8') as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)

    # The deployment's servers, none by default (see the README); kept if already edited.
    config = os.path.join(out, 'config.json')
    if not os.path.exists(config):
        with open(config, 'w', encoding='utf-8') as f:
            f.write('{}\n')

    # Everything the page needs offline; the cache's name changes whenever any byte does.
    files = ['index.html', 'shell.js', 'assets.js', 'config.json', 'shop.js', 'shop.wasm', 'shop.data', 'manifest.webmanifest',
             'icons/icon-192.png', 'icons/icon-512.png', 'pictures.json', 'art/app_icon.svg', *fonts.values(),
             *['sounds/' + n for n in sounds]]
    digest = hashlib.sha256()
    for rel in files:
        with open(os.path.join(out, rel), 'rb') as f:
            digest.update(rel.encode() + b'\0' + f.read())
    with open(os.path.join(HERE, 'site', 'sw.js'), encoding='utf-8') as f:
        sw = f.read()
    sw = sw.replace('@BUILD@', digest.hexdigest()[:16]).replace('@FILES@', json.dumps(files, indent=0))
    with open(os.path.join(out, 'sw.js'), 'w', encoding='utf-8') as f:
        f.write(sw)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('what', choices=['pack', 'site'])
    ap.add_argument('--root', required=True)
    ap.add_argument('--pack')
    ap.add_argument('--out')
    ap.add_argument('--fonts', default='/usr/share/fonts/truetype/nanum')
    ap.add_argument('--version', default='')
    ap.add_argument('--cloud-uri', default='')
    ap.add_argument('--time-url', default='')
    args = ap.parse_args()
    pack(args) if args.what == 'pack' else site(args)


if __name__ == '__main__':
    main()
